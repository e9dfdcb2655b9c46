// Threads whose stack size the program chooses.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kestrune {

/// A thread of the program's, like std::thread but with a stack of the size the program
/// asks for: threads that need little stack then cost little address space, and a limit
/// on it (ulimit -v) leaves room for many. Joined or detached before it is destroyed.
class Thread {
 public:
  /// Starts `work` on a new thread with a stack of `stackBytes` (at least the system's
  /// least). Throws std::system_error, as std::thread does, when the system has no thread
  /// to give.
  Thread(std::function<void()> work, std::size_t stackBytes);
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  ~Thread();

  /// Waits for the thread to end; nothing once it was let end by itself.
  void Join();
  /// Lets the thread end by itself.
  void Detach();

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
};

/// Runs `work` on the calling thread, the program's first, when its stack may grow to
/// `stackBytes`; else (a low ulimit -s) on a thread of its own with a stack of that size,
/// and waits for it. An exception from `work` comes out of here either way. False when no
/// such thread could be had: `work` has not run.
bool RunWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace kestrune
