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

/// Whether a file's name says that it is a program: on Windows a name ending in .exe, .com,
/// .bat or .cmd; never on Linux, where its mode says so (FolderEntry::Executable).
bool IsProgramName(std::string_view name);

}  // namespace kestrune
