// The result file on Windows: a C run-time descriptor over the file's handle, written with
// WriteFile; shared for reading only while a run writes it, so two runs never write one
// file at once.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/result_file.h"
#include "platform/wide_path_windows.h"

namespace kestrune {
namespace {

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

WriteError::WriteError(int error)
    : std::runtime_error("write refused, system error " + std::to_string(error)), m_error(error) {}

bool ResultFile::Open(const std::string& name) {
  Close();
  DWORD type = FILE_TYPE_UNKNOWN;
  if (name.empty()) {
    const HANDLE output = HandleOf(1);
    if (output == INVALID_HANDLE_VALUE || output == nullptr) return false;
    type = GetFileType(output);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR) return false;
    m_fd = 1;
    m_ownsFd = false;
  } else {
    const std::wstring path = LongPath(WideText(name));
    if (path.empty()) return false;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    type = GetFileType(file);
    // Only a file on a disk is emptied: a device such as NUL or a pipe serves any writer.
    if (type == FILE_TYPE_DISK && !SetEndOfFile(file)) {
      CloseHandle(file);
      return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(file);
      return false;
    }
    m_fd = fd;
    m_ownsFd = true;
  }
  m_unbuffered = type == FILE_TYPE_CHAR;
  m_used = 0;
  return true;
}

void ResultFile::Send(const char* data, std::size_t size) {
  const HANDLE file = HandleOf(m_fd);
  std::size_t sent = 0;
  while (sent < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - sent, 1u << 30));
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data + sent, chunk, &written, nullptr);
    if (!ok || written == 0) {
      const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
      // A block refused half-way is taken back whole, so the file ends at a block boundary.
      LARGE_INTEGER back;
      back.QuadPart = -static_cast<LONGLONG>(sent);
      if (sent > 0 && GetFileType(file) == FILE_TYPE_DISK &&
          SetFilePointerEx(file, back, nullptr, FILE_CURRENT)) {
        SetEndOfFile(file);
      }
      throw WriteError(static_cast<int>(error));
    }
    sent += written;
  }
}

bool ResultFile::Release() noexcept {
  return _close(m_fd) == 0;
}

}  // namespace kestrune
