#include "platform/result_file.h"

#include <algorithm>
#include <cstring>

#include "platform/system_error.h"

namespace kestrune {

WriteError::WriteError(int error, bool readerGone)
    : std::runtime_error(ErrorText(error)), m_error(error), m_readerGone(readerGone) {}

ResultFile::ResultFile(std::size_t bufferSize)
    : m_capacity(bufferSize), m_buffer(std::make_unique<char[]>(bufferSize)) {}

ResultFile::~ResultFile() {
  Close();
}

void ResultFile::Write(std::string_view text) {
  if (m_unbuffered) {
    Send(text.data(), text.size());
    m_sent += text.size();
    return;
  }
  while (!text.empty()) {
    const std::size_t chunk = std::min(text.size(), m_capacity - m_used);
    std::memcpy(m_buffer.get() + m_used, text.data(), chunk);
    m_used += chunk;
    text.remove_prefix(chunk);
    if (m_used == m_capacity) {
      m_used = 0;  // a refused block is lost
      Send(m_buffer.get(), m_capacity);
      m_sent += m_capacity;
    }
  }
}

void ResultFile::WriteAt(std::uint64_t position, std::string_view text) {
  // What is still in the buffer is written over there; what was sent, in the file.
  if (position < m_sent) {
    const std::size_t sent =
        static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), m_sent - position));
    SendAt(m_start + position, text.data(), sent);
    text.remove_prefix(sent);
    position += sent;
  }
  if (!text.empty()) {
    std::memcpy(m_buffer.get() + (position - m_sent), text.data(), text.size());
  }
}

bool ResultFile::Close() noexcept {
  if (m_fd < 0) return true;
  bool sent = true;
  if (m_used > 0) {
    try {
      Send(m_buffer.get(), m_used);
    } catch (const WriteError& error) {
      sent = false;  // the file is released all the same
      m_error = error.Error();
      m_readerGone = error.ReaderGone();
    }
    m_used = 0;
  }
  // Some file systems (NFS, a disk quota) report a failed write only when the file is
  // closed; it is released all the same.
  if (m_ownsFd) {
    if (const int error = Release(); error != 0 && sent) {
      sent = false;
      m_error = error;
    }
  }
  m_fd = -1;
  if (sent) m_error = 0;
  return sent;
}

}  // namespace kestrune
