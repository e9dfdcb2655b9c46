// The result file on Windows: a C run-time descriptor over the file's handle, written with
// WriteFile; shared for reading only while a run writes it, so two runs never write one
// file at once.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/result_file.h"
#include "platform/system_error.h"
#include "platform/wide_path_windows.h"

namespace kestrune {
namespace {

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A console, also one opened for writing only ("CONOUT$", "CON"), which GetConsoleMode
// can't read.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  DWORD written = 0;
  return GetConsoleMode(handle, &mode) || WriteConsoleW(handle, L"", 0, &written, nullptr);
}

// Writes UTF-8 `text` to a console as the UTF-16 that it shows whatever its code page; 0, or
// the error code. A run writes whole lines, and a console gets every write at once, so no
// character is ever cut between two writes.
DWORD WriteToConsole(HANDLE console, std::string_view text) {
  const std::wstring wide = WideText(text);
  std::size_t sent = 0;
  while (sent < wide.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - sent, 16384));
    // A character of two UTF-16 units goes whole into one write.
    if (sent + chunk < wide.size() && IS_HIGH_SURROGATE(wide[sent + chunk - 1])) --chunk;
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + sent, chunk, &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    sent += written;
  }
  return 0;
}

// Whether `file`, a file on a disk, takes writes at any place: a handle opened to append
// only (FILE_APPEND_DATA without FILE_WRITE_DATA) writes at the end whatever place a write
// names. Assumed when the system does not say.
bool WritesAnyPlace(HANDLE file) {
  constexpr auto kFileAccessInformation = static_cast<FILE_INFORMATION_CLASS>(8);
  IO_STATUS_BLOCK status{};
  ACCESS_MASK access = 0;
  if (!NT_SUCCESS(
          NtQueryInformationFile(file, &status, &access, sizeof access, kFileAccessInformation))) {
    return true;
  }
  return (access & FILE_WRITE_DATA) != 0;
}

}  // namespace

bool ResultFile::Open(const std::string& name) {
  Close();
  m_error = 0;
  m_readerGone = false;
  m_failedInSpool = false;
  m_spoolFolder.clear();
  m_terminal = false;
  DWORD type = FILE_TYPE_UNKNOWN;
  HANDLE opened = nullptr;
  if (name.empty()) {
    const HANDLE output = HandleOf(1);
    if (output == INVALID_HANDLE_VALUE || output == nullptr) {
      m_error = ERROR_INVALID_HANDLE;
      return false;
    }
    type = GetFileType(output);
    opened = output;
    m_fd = 1;
    m_ownsFd = false;
  } else {
    const std::wstring path = LongPath(WideText(name));
    const HANDLE file = path.empty()
                            ? INVALID_HANDLE_VALUE
                            : CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      m_error = static_cast<int>(path.empty() ? ERROR_INVALID_NAME : GetLastError());
      return false;
    }
    type = GetFileType(file);
    // Only a file on a disk is emptied: a device such as NUL or a pipe serves any writer.
    if (type == FILE_TYPE_DISK && !SetEndOfFile(file)) {
      m_error = static_cast<int>(GetLastError());
      CloseHandle(file);
      return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      m_error = ERROR_TOO_MANY_OPEN_FILES;
      CloseHandle(file);
      return false;
    }
    opened = file;
    m_fd = fd;
    m_ownsFd = true;
  }
  m_terminal = IsConsole(opened);
  m_unbuffered = type == FILE_TYPE_CHAR || m_terminal;
  m_used = 0;
  m_sent = 0;
  // Standard output may be at any place of a file.
  LARGE_INTEGER start{};
  m_canWriteOver = type == FILE_TYPE_DISK &&
                   SetFilePointerEx(opened, LARGE_INTEGER{}, &start, FILE_CURRENT) &&
                   start.QuadPart >= 0 && WritesAnyPlace(opened);
  m_start = m_canWriteOver ? static_cast<std::uint64_t>(start.QuadPart) : 0;
  return true;
}

void ResultFile::Send(const char* data, std::size_t size) {
  const HANDLE file = HandleOf(m_fd);
  if (m_terminal) {
    if (const DWORD error = WriteToConsole(file, std::string_view(data, size)); error != 0) {
      throw WriteError(static_cast<int>(error));
    }
    return;
  }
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
      throw WriteError(static_cast<int>(error),
                       MeansReaderGone(static_cast<int>(error)) && !m_ownsFd);
    }
    sent += written;
  }
}

void ResultFile::SendAt(std::uint64_t offset, const char* data, std::size_t size) {
  const HANDLE file = HandleOf(m_fd);
  // A write at a place moves the file's pointer past it: it is put back where it was.
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_CURRENT)) {
    throw WriteError(static_cast<int>(GetLastError()));
  }
  std::size_t sent = 0;
  DWORD error = 0;
  while (sent < size && error == 0) {
    OVERLAPPED place{};
    const std::uint64_t at = offset + sent;
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data + sent, static_cast<DWORD>(size - sent), &written, &place);
    if (!ok || written == 0) error = ok ? ERROR_DISK_FULL : GetLastError();
    sent += written;
  }
  if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && error == 0) error = GetLastError();
  if (error != 0) throw WriteError(static_cast<int>(error));
}

int ResultFile::OpenSpool() {
  // The user's temporary folder; the file goes when its handle is closed, or with the
  // program however it ends.
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return static_cast<int>(GetLastError());
  m_spoolFolder = NativeText(std::wstring_view(folder, length));
  wchar_t name[MAX_PATH + 1] = {};
  if (GetTempFileNameW(folder, L"kst", 0, name) == 0) return static_cast<int>(GetLastError());
  const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileW(name);
    return static_cast<int>(error);
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  m_spool = fd;
  return 0;
}

void ResultFile::SpoolWrite(std::uint64_t offset, const char* data, std::size_t size) {
  const HANDLE file = HandleOf(m_spool);
  std::size_t sent = 0;
  while (sent < size) {
    OVERLAPPED place{};
    const std::uint64_t at = offset + sent;
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - sent, 1u << 30));
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data + sent, chunk, &written, &place);
    if (!ok || written == 0) {
      throw WriteError(static_cast<int>(ok ? ERROR_DISK_FULL : GetLastError()), false, true);
    }
    sent += written;
  }
}

void ResultFile::SpoolRead(std::uint64_t offset, char* data, std::size_t size) {
  const HANDLE file = HandleOf(m_spool);
  std::size_t read = 0;
  while (read < size) {
    OVERLAPPED place{};
    const std::uint64_t at = offset + read;
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - read, 1u << 30));
    DWORD got = 0;
    const BOOL ok = ReadFile(file, data + read, chunk, &got, &place);
    if (!ok || got == 0) {
      throw WriteError(static_cast<int>(ok ? ERROR_HANDLE_EOF : GetLastError()), false, true);
    }
    read += got;
  }
}

void ResultFile::ReleaseSpool() noexcept {
  _close(m_spool);
}

int ResultFile::Release() noexcept {
  const HANDLE file = HandleOf(m_fd);
  if (_close(m_fd) == 0) return 0;
  return file == INVALID_HANDLE_VALUE ? static_cast<int>(ERROR_INVALID_HANDLE)
                                      : static_cast<int>(GetLastError());
}

}  // namespace kestrune
