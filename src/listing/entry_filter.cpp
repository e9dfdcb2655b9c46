#include "listing/entry_filter.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "listing/glob.h"
#include "listing/ignore_file.h"
#include "platform/path.h"
#include "platform/user_files.h"

namespace kestrune {
namespace {

struct PatternOfUser {
  Glob Pattern;
  /// It holds a "/": it matches the path below the start folder.
  bool OfPath = false;
};

std::vector<PatternOfUser> Compiled(const std::vector<std::string>& patterns, bool ignoreCase) {
  std::vector<PatternOfUser> compiled;
  for (const std::string& pattern : patterns) {
    if (std::optional<Glob> glob = Glob::Parse(pattern, {.IgnoreCase = ignoreCase})) {
      compiled.push_back({std::move(*glob), pattern.find('/') != std::string::npos});
    }
  }
  return compiled;
}

bool IsSeparator(char c) {
  return c == '/' || c == kPathSeparator;
}

// `folder` with the separator and `name` after it.
std::string Joined(std::string folder, std::string_view name) {
  AppendSeparator(folder);
  folder += name;
  return folder;
}

bool IsRoot(const std::string& path) {
  return path == "/" || (path.size() == 3 && path[1] == ':' && IsSeparator(path[2]));
}

// `path` without the separators at its end, but for a root's.
std::string WithoutEndSeparators(std::string path) {
  while (path.size() > 1 && IsSeparator(path.back()) && !IsRoot(path)) path.pop_back();
  return path;
}

// The folder above `path`; empty at a root.
std::string ParentOf(const std::string& path) {
  const std::string folder = WithoutEndSeparators(path);
  if (IsRoot(folder)) return {};
  std::size_t end = folder.size();
  while (end > 0 && !IsSeparator(folder[end - 1])) --end;
  if (end == 0) return {};
  return WithoutEndSeparators(folder.substr(0, end));
}

bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (!ignoreCase || (x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> MalformedPattern(const EntryFilter& filter) {
  for (const auto* list : {&filter.Exclude, &filter.Include}) {
    for (const std::string& pattern : *list) {
      if (!Glob::Parse(pattern)) return pattern;
    }
  }
  return std::nullopt;
}

/// What one listing's rules hold for all its folders: fixed once the start folder is open.
struct RunRules {
  /// The start folder as the user gave it, ending in the separator.
  std::string StartPath;
  /// The length of the start folder's path below the top of its repository.
  std::size_t StartLength = 0;
  /// $GIT_DIR/info/exclude, then the user's excludes file.
  std::vector<IgnorePattern> RepositoryExcludes;
  std::vector<IgnorePattern> UserExcludes;
};

/// A folder's rules, shared by its subfolders, never changed once made.
struct Scope {
  std::shared_ptr<const Scope> Parent;
  std::shared_ptr<const RunRules> Run;
  /// Its path below the top of the repository (below the start folder outside one): "" or
  /// ending in "/".
  std::string FromTop;
  /// The patterns of its own .gitignore.
  std::vector<IgnorePattern> Ignores;
  /// Level of its entries: 1 for the start folder's.
  int Level = 0;
  bool Identified = false;
  FolderIdentity Identity;
};

namespace {

// The folder of `scope` as the user's path names it, ending in the separator.
std::string ShownPath(const Scope& scope) {
  std::string path = scope.Run->StartPath;
  for (const char c : std::string_view(scope.FromTop).substr(scope.Run->StartLength))
    path += c == '/' ? kPathSeparator : c;
  return path;
}

}  // namespace

struct FilteredFolders::Shared {
  Shared(FolderSource& inner, const EntryFilter& filter, int maxLevel)
      : Inner(inner),
        Filter(filter),
        MaxLevel(maxLevel),
        Exclude(Compiled(filter.Exclude, filter.IgnoreCase)),
        Include(Compiled(filter.Include, filter.IgnoreCase)),
        IgnoreCase(NamesIgnoreCase()),
        Identities(filter.OneFileSystem || filter.Follow),
        ExcludeByPath(
            std::any_of(Exclude.begin(), Exclude.end(), [](auto& p) { return p.OfPath; })),
        IncludeByPath(
            std::any_of(Include.begin(), Include.end(), [](auto& p) { return p.OfPath; })) {}

  void Notice(FilterNotice notice) {
    const std::lock_guard lock(NoticesMutex);
    if (NoticesSeen.insert(notice.Path).second) Notices.push_back(std::move(notice));
  }

  /// The patterns of the exclude file `path`; an unreadable one is noticed.
  std::vector<IgnorePattern> ReadPatterns(const std::string& path) {
    const ChildFile file = ReadTextFile(path);
    if (file.Exists && file.Error != 0) {
      Notice({path, FilterNotice::Kind::IgnoreFileUnreadable, file.Error});
      return {};
    }
    return ParseIgnoreFile(file.Text, IgnoreCase);
  }

  /// The patterns of the .gitignore of `folder`, open, whose rules `scope` holds.
  void ReadIgnoreFile(Folder& folder, Scope& scope) {
    const ChildFile file = folder.ReadChild(".gitignore");
    if (file.Exists && file.Error != 0) {
      Notice(
          {ShownPath(scope) + ".gitignore", FilterNotice::Kind::IgnoreFileUnreadable, file.Error});
    } else {
      scope.Ignores = ParseIgnoreFile(file.Text, IgnoreCase);
    }
  }

  std::shared_ptr<const Scope> StartScope(std::string_view path, Folder& start);
  std::shared_ptr<Scope> ScopesAbove(const std::shared_ptr<RunRules>& run,
                                     const std::string& absolute, std::string& fromTop);
  std::string UserExcludesFile() const;

  FolderSource& Inner;
  const EntryFilter Filter;
  const int MaxLevel;
  const std::vector<PatternOfUser> Exclude;
  const std::vector<PatternOfUser> Include;
  const bool IgnoreCase;     // of the .gitignore patterns
  const bool Identities;     // folders are identified
  const bool ExcludeByPath;  // some patterns match paths
  const bool IncludeByPath;
  mutable std::mutex NoticesMutex;
  std::set<std::string> NoticesSeen;
  std::vector<FilterNotice> Notices;
};

namespace {

// A folder listed but not entered.
class NotEntered final : public Folder {
 public:
  FolderStatus Status() const override { return FolderStatus::Open; }
  bool Next(FolderEntry&) override { return false; }
  std::unique_ptr<Folder> OpenChild(const FolderEntry&) override {
    return std::make_unique<NotEntered>();
  }
};

// The thread's buffer for the path of the entry being judged.
thread_local std::string t_path;

class FilteredFolder final : public Folder {
 public:
  FilteredFolder(std::shared_ptr<FilteredFolders::Shared> shared, std::unique_ptr<Folder> inner,
                 std::shared_ptr<const Scope> scope)
      : m_shared(std::move(shared)), m_inner(std::move(inner)), m_scope(std::move(scope)) {}

  FolderStatus Status() const override { return m_inner->Status(); }
  int ErrorCode() const override { return m_inner->ErrorCode(); }
  int ReadError() const override { return m_inner->ReadError(); }
  std::size_t BlockBytes() const override { return m_inner->BlockBytes(); }
  bool Identify(FolderIdentity& identity) const override { return m_inner->Identify(identity); }
  ChildFile ReadChild(const std::string& name) override { return m_inner->ReadChild(name); }

  bool Next(FolderEntry& entry) override {
    const EntryFilter& filter = m_shared->Filter;
    while (NextByRules(entry)) {
      const bool folder = entry.IsFolder && (!entry.IsLink || filter.Follow);
      if (filter.Prune && folder && !AnyFileBelow(entry)) continue;
      // A link followed is entered like a folder.
      if (folder) entry.IsLink = false;
      return true;
    }
    return false;
  }

  std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
    std::unique_ptr<FilteredFolder> child = OpenFiltered(entry);
    if (!child) return std::make_unique<NotEntered>();
    return child;
  }
  std::unique_ptr<Folder> OpenChildFollowing(const FolderEntry& entry) override {
    return OpenChild(entry);
  }

  /// Reads ahead up to the file limit; false when the folder has more entries.
  bool WithinLimit(std::uint64_t limit) {
    FolderEntry entry;
    std::vector<FolderEntry> held;
    while (NextByRules(entry)) {
      if (held.size() == limit) return false;
      held.push_back(entry);
    }
    m_held = std::move(held);
    m_holding = true;
    return true;
  }

 private:
  // The next entry that the rules keep, before Prune.
  bool NextByRules(FolderEntry& entry) {
    if (m_holding) {
      if (m_nextHeld == m_held.size()) return false;
      entry = std::move(m_held[m_nextHeld++]);
      return true;
    }
    while (m_inner->Next(entry)) {
      if (Keeps(entry)) return true;
    }
    return false;
  }

  bool Keeps(const FolderEntry& entry) const {
    const FilteredFolders::Shared& shared = *m_shared;
    const EntryFilter& filter = shared.Filter;
    if (filter.NoHidden && entry.Hidden) return false;
    const bool needPath =
        filter.GitIgnore || shared.ExcludeByPath || (!entry.IsFolder && shared.IncludeByPath);
    std::string& path = t_path;  // below the top of the repository
    if (needPath) {
      path.assign(m_scope->FromTop);
      path += entry.Name;
    }
    const std::string_view belowStart =
        needPath ? std::string_view(path).substr(m_scope->Run->StartLength) : std::string_view();
    if (filter.GitIgnore && Ignored(entry, path)) return false;
    for (const PatternOfUser& p : shared.Exclude) {
      if (p.Pattern.Matches(p.OfPath ? belowStart : std::string_view(entry.Name))) return false;
    }
    if (entry.IsFolder || shared.Include.empty()) return true;
    return std::any_of(shared.Include.begin(), shared.Include.end(), [&](const auto& p) {
      return p.Pattern.Matches(p.OfPath ? belowStart : std::string_view(entry.Name));
    });
  }

  bool Ignored(const FolderEntry& entry, std::string_view path) const {
    if (SameName(entry.Name, ".git", m_shared->IgnoreCase)) return true;
    // git takes a link for a link, never for a folder.
    const bool folder = entry.IsFolder && !entry.IsLink;
    for (const Scope* scope = m_scope.get(); scope != nullptr; scope = scope->Parent.get()) {
      if (scope->Ignores.empty()) continue;
      const IgnoreVerdict verdict =
          Judge(scope->Ignores, path.substr(scope->FromTop.size()), entry.Name, folder);
      if (verdict != IgnoreVerdict::None) return verdict == IgnoreVerdict::Ignored;
    }
    for (const auto* patterns : {&m_scope->Run->RepositoryExcludes, &m_scope->Run->UserExcludes}) {
      const IgnoreVerdict verdict = Judge(*patterns, path, entry.Name, folder);
      if (verdict != IgnoreVerdict::None) return verdict == IgnoreVerdict::Ignored;
    }
    return false;
  }

  // The folder `entry` with its rules; none when it is not entered.
  std::unique_ptr<FilteredFolder> OpenFiltered(const FolderEntry& entry) {
    FilteredFolders::Shared& shared = *m_shared;
    const EntryFilter& filter = shared.Filter;
    std::unique_ptr<Folder> inner =
        filter.Follow ? m_inner->OpenChildFollowing(entry) : m_inner->OpenChild(entry);
    auto scope = std::make_shared<Scope>();
    scope->Parent = m_scope;
    scope->Run = m_scope->Run;
    scope->FromTop = m_scope->FromTop + entry.Name + "/";
    scope->Level = m_scope->Level + 1;
    if (inner->Status() == FolderStatus::Open) {
      if (shared.Identities) scope->Identified = inner->Identify(scope->Identity);
      if (!Enters(*scope)) return nullptr;
      if (filter.GitIgnore) shared.ReadIgnoreFile(*inner, *scope);
    }
    auto child = std::make_unique<FilteredFolder>(m_shared, std::move(inner), std::move(scope));
    if (filter.FileLimit && child->Status() == FolderStatus::Open &&
        !child->WithinLimit(*filter.FileLimit)) {
      return nullptr;
    }
    return child;
  }

  // Whether the folder of `scope`, open, is entered: on the same file system, not a cycle.
  bool Enters(const Scope& scope) const {
    const EntryFilter& filter = m_shared->Filter;
    if (!scope.Identified) return true;
    if (filter.OneFileSystem && m_scope->Identified &&
        scope.Identity.Device != m_scope->Identity.Device) {
      return false;
    }
    if (!filter.Follow) return true;
    for (const Scope* above = m_scope.get(); above != nullptr; above = above->Parent.get()) {
      if (above->Identified && above->Identity == scope.Identity) {
        m_shared->Notice({ShownPath(scope), FilterNotice::Kind::LinkCycle, 0});
        return false;
      }
    }
    return true;
  }

  // Whether a file is listed anywhere below the folder `entry`, within the depth limit.
  bool AnyFileBelow(const FolderEntry& entry) {
    if (m_scope->Level + 1 > m_shared->MaxLevel) return false;
    const std::unique_ptr<FilteredFolder> child = OpenFiltered(entry);
    // A folder listed but not entered (a cycle, another file system, over the limit) stays.
    if (!child) return true;
    // One that can't be read is listed, and named by the walk.
    if (child->Status() != FolderStatus::Open) return true;
    FolderEntry below;
    while (child->NextByRules(below)) {
      // A file, or a link that is not followed: listed.
      const bool folder = below.IsFolder && (!below.IsLink || m_shared->Filter.Follow);
      if (!folder || child->AnyFileBelow(below)) return true;
    }
    return false;
  }

  const std::shared_ptr<FilteredFolders::Shared> m_shared;
  const std::unique_ptr<Folder> m_inner;
  const std::shared_ptr<const Scope> m_scope;
  std::vector<FolderEntry> m_held;
  std::size_t m_nextHeld = 0;
  bool m_holding = false;
};

}  // namespace

std::string FilteredFolders::Shared::UserExcludesFile() const {
  const std::string home = HomeFolder();
  const std::optional<std::string> xdg = EnvironmentValue("XDG_CONFIG_HOME");
  const std::string configHome = xdg && !xdg->empty() ? *xdg
                                 : home.empty()       ? std::string()
                                                      : Joined(home, ".config");
  std::string setting;
  // As git reads them: the later file wins.
  std::vector<std::string> configs;
  if (!configHome.empty()) configs.push_back(Joined(Joined(configHome, "git"), "config"));
  if (!home.empty()) configs.push_back(Joined(home, ".gitconfig"));
  for (const std::string& config : configs) {
    const std::string found = ExcludesFileSetting(ReadTextFile(config).Text, home);
    if (!found.empty()) setting = found;
  }
  if (!setting.empty()) return setting;
  return configHome.empty() ? std::string() : Joined(Joined(configHome, "git"), "ignore");
}

namespace {

// The folder that the repository of `top` keeps its files in: its ".git", or the one that a
// ".git" file names (a worktree's, a submodule's), or that one's common folder.
std::string GitDirectory(const std::string& top) {
  std::string gitDir = Joined(top, ".git");
  const ChildFile link = ReadTextFile(gitDir);
  if (!link.Exists || link.Error != 0 || !link.Text.starts_with("gitdir:")) return gitDir;
  const auto line = [](std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
  };
  const auto absolute = [](const std::string& name) {
    return name.starts_with("/") || name.starts_with("\\") || (name.size() > 1 && name[1] == ':');
  };
  const std::string named = line(link.Text.substr(7));
  gitDir = absolute(named) ? named : Joined(top, named);
  const ChildFile common = ReadTextFile(Joined(gitDir, "commondir"));
  if (!common.Exists || common.Error != 0) return gitDir;
  const std::string commonDir = line(common.Text);
  return absolute(commonDir) ? commonDir : Joined(gitDir, commonDir);
}

}  // namespace

std::shared_ptr<Scope> FilteredFolders::Shared::ScopesAbove(const std::shared_ptr<RunRules>& run,
                                                            const std::string& absolute,
                                                            std::string& fromTop) {
  // The folders from the start folder up to the top of its repository.
  std::vector<std::string> folders;
  std::string top;
  for (std::string folder = absolute; !folder.empty(); folder = ParentOf(folder)) {
    folders.push_back(folder);
    if (EntryExists(Joined(folder, ".git"))) {
      top = folder;
      break;
    }
  }
  // Outside a repository only the .gitignore files at and below the start folder count.
  if (top.empty()) return nullptr;
  std::shared_ptr<Scope> above;
  // The folders above the start folder, from the top down, with their .gitignore.
  for (std::size_t i = folders.size(); i-- > 1;) {
    auto scope = std::make_shared<Scope>();
    scope->Parent = std::move(above);
    scope->Run = run;
    scope->FromTop = fromTop;
    scope->Ignores = ReadPatterns(Joined(folders[i], ".gitignore"));
    above = std::move(scope);
    std::string name = folders[i - 1].substr(folders[i].size());
    while (!name.empty() && IsSeparator(name.front())) name.erase(0, 1);
    fromTop += name + "/";
  }
  run->RepositoryExcludes = ReadPatterns(Joined(Joined(GitDirectory(top), "info"), "exclude"));
  const std::string userFile = UserExcludesFile();
  if (!userFile.empty()) run->UserExcludes = ReadPatterns(userFile);
  return above;
}

std::shared_ptr<const Scope> FilteredFolders::Shared::StartScope(std::string_view path,
                                                                 Folder& start) {
  auto run = std::make_shared<RunRules>();
  run->StartPath = path;
  AppendSeparator(run->StartPath);
  auto scope = std::make_shared<Scope>();
  if (Filter.GitIgnore) {
    const std::string absolute = WithoutEndSeparators(AbsolutePath(std::string(path)));
    scope->Parent = ScopesAbove(run, absolute, scope->FromTop);
  }
  run->StartLength = scope->FromTop.size();
  scope->Run = std::move(run);
  scope->Level = 1;
  if (Identities) scope->Identified = start.Identify(scope->Identity);
  if (Filter.GitIgnore) ReadIgnoreFile(start, *scope);
  return scope;
}

FilteredFolders::FilteredFolders(FolderSource& inner, const EntryFilter& filter, int maxLevel)
    : m_shared(std::make_shared<Shared>(inner, filter, maxLevel)) {}

FilteredFolders::~FilteredFolders() = default;

std::unique_ptr<Folder> FilteredFolders::OpenStart(std::string_view path, const EntryWants& wants) {
  // Only what the folders share is used from here on: a thread may still be in here when
  // the source is gone.
  const std::shared_ptr<Shared> shared = m_shared;
  std::unique_ptr<Folder> start = shared->Inner.OpenStart(path, wants);
  if (start->Status() != FolderStatus::Open) return start;
  std::shared_ptr<const Scope> scope = shared->StartScope(path, *start);
  return std::make_unique<FilteredFolder>(shared, std::move(start), std::move(scope));
}

std::vector<FilterNotice> FilteredFolders::Notices() const {
  std::vector<FilterNotice> notices;
  {
    const std::lock_guard lock(m_shared->NoticesMutex);
    notices = m_shared->Notices;
  }
  std::sort(notices.begin(), notices.end(),
            [](const auto& a, const auto& b) { return a.Path < b.Path; });
  return notices;
}

}  // namespace kestrune
