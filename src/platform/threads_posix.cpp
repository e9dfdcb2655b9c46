#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/threads.h"

namespace kestrune {

// The stack is the program's own, given back when the thread is joined: the system would keep
// the stacks of ended threads for threads to come (tens of megabytes of address space), where
// the program needs the memory back once it reads alone. A thread detached keeps its stack.
struct Thread::Handle {
  pthread_t Id{};
  void* Stack = MAP_FAILED;
  std::size_t StackBytes = 0;
  ~Handle() {
    if (Stack != MAP_FAILED) munmap(Stack, StackBytes);
  }
};

namespace {

void* Run(void* work) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return nullptr;
}

// ThreadSanitizer needs more stack than a thread asks for, and grows only stacks it allocates.
#ifdef __SANITIZE_THREAD__
constexpr bool kOwnStacks = false;
#else
constexpr bool kOwnStacks = true;
#endif

}  // namespace

Thread::Thread(std::function<void()> work, std::size_t stackBytes) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_attr_init");
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  auto handle = std::make_unique<Handle>();
  const std::size_t usable = std::max<std::size_t>(stackBytes, PTHREAD_STACK_MIN);
  if (kOwnStacks) {
    // With a guard page below it, as the system's own stacks have.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    handle->StackBytes = (usable + page - 1) / page * page + page;
    handle->Stack = mmap(nullptr, handle->StackBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (handle->Stack == MAP_FAILED) {
      pthread_attr_destroy(&attributes);
      throw std::system_error(errno, std::generic_category(), "mmap");
    }
    mprotect(handle->Stack, page, PROT_NONE);
    pthread_attr_setstack(&attributes, static_cast<char*>(handle->Stack) + page,
                          handle->StackBytes - page);
  } else {
    pthread_attr_setstacksize(&attributes, usable);
  }
  error = pthread_create(&handle->Id, &attributes, Run, owned.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  owned.release();  // the thread owns it now
  m_handle = std::move(handle);
}

Thread::Thread(Thread&& other) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept = default;
Thread::~Thread() = default;

void Thread::Join() {
  if (!m_handle) return;
  pthread_join(m_handle->Id, nullptr);
  m_handle.reset();
}

void Thread::Detach() {
  pthread_detach(m_handle->Id);
  m_handle->Stack = MAP_FAILED;  // still in use
  m_handle.reset();
}

bool RunWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= stackBytes) {
    work();
    return true;
  }
  std::exception_ptr failure;
  try {
    Thread thread(
        [&] {
          try {
            work();
          } catch (...) {
            failure = std::current_exception();
          }
        },
        stackBytes);
    thread.Join();
  } catch (const std::exception&) {
    return false;  // no thread, or no memory to start one
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace kestrune
