#include "platform/result_file.h"

#include <algorithm>
#include <cstring>

#include "platform/system_error.h"

namespace kestrune {

WriteError::WriteError(int error, bool readerGone, bool inSpool)
    : std::runtime_error(ErrorText(error)),
      m_error(error),
      m_readerGone(readerGone),
      m_inSpool(inSpool) {}

namespace {

// How much of `data` ends with a whole UTF-8 character: all of it, or up to the start of a
// character cut at its end. A console is sent whole characters.
std::size_t WholeCharacters(const char* data, std::size_t size) {
  std::size_t following = 0;  // continuation bytes at the end
  while (following < 3 && following < size &&
         (static_cast<unsigned char>(data[size - 1 - following]) & 0xc0) == 0x80) {
    ++following;
  }
  if (following == size) return size;
  const unsigned char lead = static_cast<unsigned char>(data[size - 1 - following]);
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  return following + 1 >= length ? size : size - 1 - following;
}

}  // namespace

ResultFile::ResultFile(std::size_t bufferSize)
    : m_capacity(bufferSize), m_buffer(std::make_unique<char[]>(bufferSize)) {}

ResultFile::~ResultFile() {
  Close();
}

void ResultFile::Write(std::string_view text) {
  if (m_unbuffered) {
    SendBlock(text.data(), text.size());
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
      SendBlock(m_buffer.get(), m_capacity);
      m_sent += m_capacity;
    }
  }
}

void ResultFile::WriteAt(std::uint64_t position, std::string_view text) {
  // What is still in the buffer is written over there; what was sent, in the file.
  if (position < m_sent) {
    const std::size_t sent =
        static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), m_sent - position));
    if (m_spool >= 0) {
      SpoolWrite(position, text.data(), sent);
    } else {
      SendAt(m_start + position, text.data(), sent);
    }
    text.remove_prefix(sent);
    position += sent;
  }
  if (!text.empty()) {
    std::memcpy(m_buffer.get() + (position - m_sent), text.data(), text.size());
  }
}

bool ResultFile::Spool() {
  m_error = OpenSpool();
  if (m_error != 0) return false;
  m_unbuffered = false;
  m_canWriteOver = true;
  m_start = 0;
  return true;
}

void ResultFile::SendBlock(const char* data, std::size_t size) {
  if (m_spool >= 0) {
    SpoolWrite(m_sent, data, size);
  } else {
    Send(data, size);
  }
}

void ResultFile::CopySpool() {
  // Through the buffer, the listing held back so far: a console gets whole characters.
  std::uint64_t copied = 0;
  while (copied < m_sent) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_capacity, m_sent - copied));
    SpoolRead(copied, m_buffer.get(), size);
    std::size_t whole = m_terminal ? WholeCharacters(m_buffer.get(), size) : size;
    if (whole == 0) whole = size;
    Send(m_buffer.get(), whole);
    copied += whole;
  }
}

bool ResultFile::Close() noexcept {
  if (m_fd < 0) return true;
  bool sent = true;
  const auto failed = [&](const WriteError& error) {
    if (!sent) return;
    sent = false;  // the file is released all the same
    m_error = error.Error();
    m_readerGone = error.ReaderGone();
    m_failedInSpool = error.InSpool();
  };
  if (m_used > 0) {
    const std::size_t used = m_used;
    m_used = 0;
    try {
      SendBlock(m_buffer.get(), used);
      m_sent += used;
    } catch (const WriteError& error) {
      failed(error);
    }
  }
  // What the temporary file took reaches the file, also after a failure there.
  if (m_spool >= 0) {
    try {
      CopySpool();
    } catch (const WriteError& error) {
      failed(error);
    }
    ReleaseSpool();
    m_spool = -1;
  }
  // Some file systems (NFS, a disk quota) report a failed write only when the file is
  // closed; it is released all the same.
  if (m_ownsFd) {
    if (const int error = Release(); error != 0 && sent) {
      sent = false;
      m_error = error;
      m_failedInSpool = false;
    }
  }
  m_fd = -1;
  if (sent) {
    m_error = 0;
    m_failedInSpool = false;
  }
  return sent;
}

}  // namespace kestrune
