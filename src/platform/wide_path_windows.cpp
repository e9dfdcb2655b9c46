#include "platform/wide_path_windows.h"

#include <windows.h>

#include "platform/unicode.h"

namespace kestrune {
namespace {

// wchar_t is UTF-16 on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

}  // namespace

std::wstring WideText(std::string_view native) {
  const std::u16string wide = NativeToUtf16(native);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string NativeText(std::wstring_view wide, bool* lossy) {
  return Utf16ToNative(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()), lossy);
}

std::wstring LongPath(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\")) return path;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  if (full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace kestrune
