// Files of the user's and of the system's that a listing's rules come from: read by path,
// with what the program knows of the user.
#pragma once

#include <optional>
#include <string>

#include "platform/folder_source.h"

namespace kestrune {

/// The file `path` (native) read whole; Exists false when there is none.
ChildFile ReadTextFile(const std::string& path);

/// True when there is an entry `path`, of any kind.
bool EntryExists(const std::string& path);

/// `path` made absolute, "." and ".." resolved, with the system's separators; `path` itself
/// when the system can't resolve it.
std::string AbsolutePath(const std::string& path);

/// The value of the environment variable `name`; nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

/// The user's home folder ($HOME; on Windows %HOME%, else %USERPROFILE%, as git takes it);
/// empty when unknown.
std::string HomeFolder();

/// True where the file system takes names regardless of case (Windows), as its git does.
bool NamesIgnoreCase();

}  // namespace kestrune
