// Paths on Windows: the UTF-16 form the system takes, with no length limit.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

/// The UTF-16 form of a native (UTF-8) path.
std::wstring WideText(std::string_view native);

/// The UTF-8 form of a UTF-16 text; an unpaired surrogate becomes one "?".
std::string NativeText(std::wstring_view wide, bool* lossy = nullptr);

/// `path` made absolute against the current folder and written so that no length limit
/// applies ("\\?\C:\...", "\\?\UNC\server\share\..."); a device name ("NUL", "\\.\...")
/// stays as the system resolves it. Empty when the system can't resolve it.
std::wstring LongPath(const std::wstring& path);

}  // namespace kestrune
