#include <windows.h>

#include <system_error>
#include <utility>

#include "platform/threads.h"

namespace kestrune {

struct Thread::Handle {
  HANDLE Thread;
};

namespace {

DWORD WINAPI Run(void* work) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return 0;
}

}  // namespace

Thread::Thread(std::function<void()> work, std::size_t stackBytes) {
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  auto handle = std::make_unique<Handle>();
  // The size reserved for the stack: Windows takes pages of it only as they are used.
  handle->Thread = CreateThread(nullptr, stackBytes, Run, owned.get(),
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle->Thread == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateThread");
  }
  owned.release();  // the thread owns it now
  m_handle = std::move(handle);
}

Thread::Thread(Thread&& other) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept = default;
Thread::~Thread() = default;

void Thread::Join() {
  if (!m_handle) return;
  WaitForSingleObject(m_handle->Thread, INFINITE);
  CloseHandle(m_handle->Thread);
  m_handle.reset();
}

void Thread::Detach() {
  CloseHandle(m_handle->Thread);
  m_handle.reset();
}

bool RunWithStack(std::size_t, const std::function<void()>& work) {
  // The first thread's stack is the size the program was linked with, whatever the shell.
  work();
  return true;
}

}  // namespace kestrune
