// How this system writes paths.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

/// The character between a folder and its entries in the paths a listing shows: "/" on
/// Linux, "\" on Windows.
extern const char kPathSeparator;

/// Appends kPathSeparator to `path` unless it already ends in a separator (on Windows "\" or
/// "/", so that "C:\" gets no second one).
void AppendSeparator(std::string& path);

/// Whether the file `nativePath` is a program by this system's rules: on Linux, a regular
/// file that someone may execute; on Windows, a name ending in .exe, .com, .bat or .cmd.
/// Asks the system only on Linux; false when it can't tell.
bool IsExecutableFile(const std::string& nativePath);

}  // namespace kestrune
