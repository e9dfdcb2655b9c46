#include "platform/user_files_windows.h"

#include <windows.h>

#include <cwchar>

#include "platform/user_files.h"
#include "platform/wide_path_windows.h"

namespace kestrune {

ChildFile ReadWholeFile(const std::wstring& path, DWORD flags) {
  ChildFile file;
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    file.Exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    if (file.Exists) file.Error = static_cast<int>(error);
    return file;
  }
  file.Exists = true;
  char buffer[16 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      file.Error = static_cast<int>(GetLastError());
      break;
    }
    if (got == 0) break;
    file.Text.append(buffer, got);
  }
  CloseHandle(handle);
  return file;
}

ChildFile ReadTextFile(const std::string& path) {
  return ReadWholeFile(LongPath(WideText(path)), FILE_ATTRIBUTE_NORMAL);
}

bool EntryExists(const std::string& path) {
  return GetFileAttributesW(LongPath(WideText(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = WideText(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return NativeText(full);
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wide = WideText(name);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;
  value.resize(length);
  return NativeText(value);
}

std::string HomeFolder() {
  if (auto home = EnvironmentValue("HOME"); home && !home->empty()) return *home;
  return EnvironmentValue("USERPROFILE").value_or(std::string());
}

bool NamesIgnoreCase() {
  return true;
}

}  // namespace kestrune
