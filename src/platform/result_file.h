// The result file: the one output of a listing run.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrune {

/// A write to the result file that the system refused.
class WriteError : public std::runtime_error {
 public:
  explicit WriteError(int error);
  int Error() const { return m_error; }

 private:
  int m_error;
};

/// The listing's output file. Output passes through a buffer that is sent whenever it fills
/// (a write that fills it exactly sends it at once) and when the file is closed; a character
/// device gets every write at once.
class ResultFile {
 public:
  /// `bufferSize` bytes of buffer: the window uses 128 so the file grows as the user
  /// watches; the command line uses 64 KiB.
  explicit ResultFile(std::size_t bufferSize);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  /// Creates `name` or empties it; a regular file is held with an exclusive lock so that two
  /// runs never write one file at once. An empty name is standard output when that is a file, a
  /// pipe or a character device. False when the file can't be opened, locked or emptied; then
  /// nothing was emptied. Never waits for a reader or a lock.
  bool Open(const std::string& name);
  bool IsOpen() const { return m_fd >= 0; }

  /// Appends `text`. Throws WriteError when the system refuses a block; that block is lost,
  /// and a file keeps exactly the blocks written before it.
  void Write(std::string_view text);

  /// Sends what is left in the buffer and releases the file, which is released even when
  /// that last write fails. False when it failed or the system reported a failed write when
  /// the file was closed. Does nothing when the file is not open.
  bool Close() noexcept;

 private:
  /// Writes a whole block; throws WriteError.
  void Send(const char* data, std::size_t size);
  /// Closes the descriptor the file owns; false when the system reports a failed write.
  bool Release() noexcept;

  std::size_t m_capacity;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_used = 0;
  int m_fd = -1;
  bool m_ownsFd = false;
  bool m_unbuffered = false;
};

}  // namespace kestrune
