// The result file: the one output of a listing run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrune {

/// A write to the result file that the system refused.
class WriteError : public std::runtime_error {
 public:
  /// `error`: the platform's error code; `readerGone`: see ReaderGone().
  explicit WriteError(int error, bool readerGone = false);
  int Error() const { return m_error; }
  /// The result file is standard output (under any name) or a pipe without a name, and its
  /// reader has gone: the end of a filter's work rather than a failure. A FIFO named in the
  /// file system never sets it.
  bool ReaderGone() const { return m_readerGone; }

 private:
  int m_error;
  bool m_readerGone;
};

/// The listing's output file. Output passes through a buffer that is sent whenever it fills
/// (a write that fills it exactly sends it at once) and when the file is closed; a character
/// device gets every write at once. A terminal (on Windows, a console) gets text that it
/// shows: the writes are UTF-8, and a console gets them as UTF-16.
class ResultFile {
 public:
  /// `bufferSize` bytes of buffer: the window uses 128 so the file grows as the user
  /// watches; the command line uses 64 KiB.
  explicit ResultFile(std::size_t bufferSize);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  /// Creates `name` or empties it; a regular file is held with an exclusive lock so that two
  /// runs never write one file at once. An empty name is standard output, whatever it is
  /// (a file, a pipe, a socket, a device), when it is open for writing. False when the file
  /// can't be opened, locked or emptied; then nothing was emptied and ErrorCode() says why.
  /// Never waits for a reader or a lock.
  bool Open(const std::string& name);
  bool IsOpen() const { return m_fd >= 0; }
  /// The open file is a terminal or a console that a person reads: a listing there is
  /// written as UTF-8 text with LF line ends, whatever bytes a file would get.
  bool IsTerminal() const { return m_terminal; }

  /// Appends `text`. Throws WriteError when the system refuses a block; that block is lost,
  /// and a file keeps exactly the blocks written before it.
  void Write(std::string_view text);

  /// Bytes written since the file was opened, those still in the buffer included.
  std::uint64_t Position() const { return m_sent + m_used; }
  /// Whether text written already can be written over (WriteAt): a regular file, not
  /// opened for appending only.
  bool CanWriteOver() const { return m_canWriteOver; }
  /// Writes `text` over what was written at `position` (as Position gave it), in the buffer
  /// or in the file; CanWriteOver() must hold. Throws WriteError.
  void WriteAt(std::uint64_t position, std::string_view text);

  /// Sends what is left in the buffer and releases the file, which is released even when
  /// that last write fails. False when it failed or the system reported a failed write when
  /// the file was closed; ErrorCode() and ReaderGone() then say why. Does nothing when the
  /// file is not open.
  bool Close() noexcept;

  /// The platform's error code of the last failed Open or Close; 0 after a success.
  int ErrorCode() const { return m_error; }
  /// The last failed Close found the reader of standard output gone (see WriteError).
  bool ReaderGone() const { return m_readerGone; }

 private:
  /// Writes a whole block; throws WriteError.
  void Send(const char* data, std::size_t size);
  /// Writes `size` bytes at `offset` of the file, leaving where the next Send writes as it
  /// is; throws WriteError.
  void SendAt(std::uint64_t offset, const char* data, std::size_t size);
  /// Closes the descriptor the file owns; 0, or the platform's error code of a failed write
  /// that the system reports then.
  int Release() noexcept;

  std::size_t m_capacity;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_used = 0;
  /// Bytes sent since the file was opened, and where in the file the first of them went.
  std::uint64_t m_sent = 0;
  std::uint64_t m_start = 0;
  bool m_canWriteOver = false;
  int m_fd = -1;
  bool m_ownsFd = false;
  /// A reader that leaves ends the run as it ends a filter (see WriteError::ReaderGone).
  bool m_endsLikeAFilter = false;
  bool m_unbuffered = false;
  bool m_terminal = false;
  int m_error = 0;
  bool m_readerGone = false;
};

}  // namespace kestrune
