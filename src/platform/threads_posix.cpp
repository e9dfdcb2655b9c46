#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/threads.h"

namespace kestrune {

struct Thread::Handle {
  pthread_t Id;
};

namespace {

void* Run(void* work) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return nullptr;
}

}  // namespace

Thread::Thread(std::function<void()> work, std::size_t stackBytes) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_attr_init");
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackBytes, PTHREAD_STACK_MIN));
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  auto handle = std::make_unique<Handle>();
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
  pthread_join(m_handle->Id, nullptr);
  m_handle.reset();
}

void Thread::Detach() {
  pthread_detach(m_handle->Id);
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
