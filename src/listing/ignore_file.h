// The patterns of a .gitignore file (and of git's other exclude files), read as git reads
// them (gitignore(5)).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listing/glob.h"

namespace kestrune {

/// One pattern line.
struct IgnorePattern {
  Glob Pattern;
  /// "!": a match takes the entry back in.
  bool Negated = false;
  /// A "/" at its end: it matches folders only.
  bool FoldersOnly = false;
  /// No "/" but at its end: it matches the name at any depth; else the path below the
  /// file's folder.
  bool NameOnly = false;
};

/// The patterns of one file, in its order; `ignoreCase` as git's core.ignoreCase.
std::vector<IgnorePattern> ParseIgnoreFile(std::string_view text, bool ignoreCase);

/// What the patterns of one file say of an entry.
enum class IgnoreVerdict { None, Ignored, Kept };

/// The last of `patterns` that matches the entry decides. `path` is the entry's path below
/// the file's folder ("a/b/name"), `name` its last part.
IgnoreVerdict Judge(const std::vector<IgnorePattern>& patterns, std::string_view path,
                    std::string_view name, bool isFolder);

/// core.excludesFile of a git configuration text, "~/" expanded with `home`; empty when it
/// is not set there.
std::string ExcludesFileSetting(std::string_view config, const std::string& home);

}  // namespace kestrune
