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
  /// `error`: the platform's error code; `readerGone`: see ReaderGone(); `inSpool`: see
  /// InSpool().
  explicit WriteError(int error, bool readerGone = false, bool inSpool = false);
  int Error() const { return m_error; }
  /// The write went to the temporary file that holds the listing back (ResultFile::Spool).
  bool InSpool() const { return m_inSpool; }
  /// The result file is standard output (under any name) or a pipe without a name, and its
  /// reader has gone: the end of a filter's work rather than a failure. A FIFO named in the
  /// file system never sets it.
  bool ReaderGone() const { return m_readerGone; }

 private:
  int m_error;
  bool m_readerGone;
  bool m_inSpool;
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

  /// Holds the listing back in a temporary file without a name, for a file that can't be
  /// written over (a pipe, a terminal, a file opened for appending): the writes from now on
  /// go there, can be written over, and Close copies them to the file. The temporary file is
  /// made in $TMPDIR or /tmp (on Windows the user's temporary folder) and is gone with the
  /// program, however it ends. Called once after Open, before any write. False when it
  /// can't be made; ErrorCode() then says why.
  bool Spool();
  /// The folder of the temporary file of Spool, native; empty before Spool.
  const std::string& SpoolFolder() const { return m_spoolFolder; }

  /// Sends what is left in the buffer and releases the file, which is released even when
  /// that last write fails; a listing held back by Spool is copied to the file first, and
  /// its temporary file released. False when a write failed or the system reported a failed
  /// write when the file was closed; ErrorCode(), ReaderGone() and FailedInSpool() then say
  /// why. Does nothing when the file is not open.
  bool Close() noexcept;

  /// The platform's error code of the last failed Open, Spool or Close; 0 after a success.
  int ErrorCode() const { return m_error; }
  /// The last failed Close found the reader of standard output gone (see WriteError).
  bool ReaderGone() const { return m_readerGone; }
  /// The last failed Close failed in the temporary file of Spool (see WriteError).
  bool FailedInSpool() const { return m_failedInSpool; }

 private:
  /// Writes a whole block; throws WriteError.
  void Send(const char* data, std::size_t size);
  /// Writes `size` bytes at `offset` of the file, leaving where the next Send writes as it
  /// is; throws WriteError.
  void SendAt(std::uint64_t offset, const char* data, std::size_t size);
  /// Closes the descriptor the file owns; 0, or the platform's error code of a failed write
  /// that the system reports then.
  int Release() noexcept;
  /// Sends a whole block to the file, or to the temporary file of Spool at `m_sent`.
  void SendBlock(const char* data, std::size_t size);
  /// Copies the listing held back in the temporary file to the file; throws WriteError.
  void CopySpool();

  // The temporary file of Spool, made and written by the platform's code.
  /// Makes it, in m_spool, its folder in m_spoolFolder; 0, or the error code.
  int OpenSpool();
  /// Writes `size` bytes at `offset` of it; throws WriteError (InSpool).
  void SpoolWrite(std::uint64_t offset, const char* data, std::size_t size);
  /// Reads `size` bytes at `offset` of it; throws WriteError (InSpool).
  void SpoolRead(std::uint64_t offset, char* data, std::size_t size);
  /// Closes it, which removes it.
  void ReleaseSpool() noexcept;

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
  bool m_failedInSpool = false;
  /// The descriptor of the temporary file of Spool; -1 without one.
  int m_spool = -1;
  std::string m_spoolFolder;
};

}  // namespace kestrune
