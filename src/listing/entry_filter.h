// What a listing leaves out, and which folders it enters: rules applied where each folder is
// read, by whoever reads it (a thread reading ahead, or the walk itself). A folder left out
// is never opened.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_source.h"

namespace kestrune {

/// The user's choices of what is listed; all off by default, when everything is listed.
struct EntryFilter {
  /// An entry whose name matches one is left out, a folder not entered. A pattern that holds
  /// a "/" matches the entry's path below the start folder instead of its name.
  std::vector<std::string> Exclude;
  /// When any: a file is listed only when one matches it (as in Exclude); folders as ever.
  std::vector<std::string> Include;
  /// Exclude and Include regardless of case.
  bool IgnoreCase = false;
  /// What git leaves out of its untracked files: the .gitignore files from the top of the
  /// repository down, its info/exclude, the user's excludes file; the ".git" entries.
  bool GitIgnore = false;
  /// Hidden entries (FolderEntry::Hidden) are left out.
  bool NoHidden = false;
  /// A folder on another file system is listed but not entered.
  bool OneFileSystem = false;
  /// A symbolic link to a folder (a junction on Windows) is entered, unless it leads to a
  /// folder on the current path.
  bool Follow = false;
  /// A folder of more entries than this (after the other rules) is listed but not entered.
  std::optional<std::uint64_t> FileLimit;
  /// A folder that would be entered is left out when no file is listed below it (within the
  /// depth limit). Found out by reading below it up to its first such file.
  bool Prune = false;

  /// True when any rule is chosen.
  bool Any() const {
    return !Exclude.empty() || !Include.empty() || GitIgnore || NoHidden || OneFileSystem ||
           Follow || FileLimit || Prune;
  }
};

/// The first pattern of Exclude or Include that is malformed; nothing when all are good.
std::optional<std::string> MalformedPattern(const EntryFilter& filter);

/// Something the rules met that the user is told of.
struct FilterNotice {
  enum class Kind {
    IgnoreFileUnreadable,  // an exclude file that is there could not be read: its rules unused
    LinkCycle,             // a link that leads to a folder on its own path: not entered
  };
  /// Native: the file, or the link's folder ending in the separator.
  std::string Path;
  Kind What = Kind::IgnoreFileUnreadable;
  /// The platform's error code; 0 when there is none.
  int ErrorCode = 0;
};

/// The folders of `inner` as the rules of `filter` have them. Every folder it opens keeps
/// what it needs alive, so one may outlive the source.
class FilteredFolders final : public FolderSource {
 public:
  /// `maxLevel`: the depth limit of the walk (for Prune). The patterns must be well formed.
  FilteredFolders(FolderSource& inner, const EntryFilter& filter, int maxLevel);
  ~FilteredFolders() override;
  FilteredFolders(const FilteredFolders&) = delete;
  FilteredFolders& operator=(const FilteredFolders&) = delete;

  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override;

  /// What the rules met so far, by path, each once.
  std::vector<FilterNotice> Notices() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace kestrune
