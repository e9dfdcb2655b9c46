// What a program is started with: its arguments and its current folder.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

/// The program's arguments after its own name, as UTF-8, empty ones included. On Windows
/// they are read from the process's UTF-16 command line, so `argc` and `argv` are not used
/// there, and a drive's path whose closing quote the system took for part of it (`"C:\"`
/// read as `C:"`) is the drive's root.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

/// Whether `argument` is the system's own way of asking a program for its help: "/?" on
/// Windows; none elsewhere.
bool IsHelpSwitch(const std::string& argument);

/// The current folder: a root keeps its separator ("/", "C:\"), any other folder has none
/// at its end; "." when the system can't report it, or only as a path too long to open.
std::string CurrentFolder();

}  // namespace kestrune
