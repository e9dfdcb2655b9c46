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

  /// Waits for the thread to end.
  void Join();
  /// Lets the thread end by itself.
  void Detach();

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
};

}  // namespace kestrune
