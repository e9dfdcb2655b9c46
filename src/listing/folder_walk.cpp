#include "listing/folder_walk.h"

#include <utility>

#include "listing/entry_details.h"
#include "listing/form_writer.h"
#include "platform/path.h"
#include "platform/result_file.h"

namespace kestrune {
namespace {

// Raises Level for the lifetime of one folder's listing, and lowers it on every way out.
class LevelGuard {
 public:
  explicit LevelGuard(RunState& state) : m_state(state) { ++m_state.Level; }
  ~LevelGuard() { --m_state.Level; }
  LevelGuard(const LevelGuard&) = delete;
  LevelGuard& operator=(const LevelGuard&) = delete;

 private:
  RunState& m_state;
};

// The column pieces in front of the connector of every entry of the folder at `state.Level`.
// They depend only on the folders above it, so they stay the same for all its entries.
std::string TreeColumns(const RunState& state, const TreePieces& pieces) {
  std::string columns;
  for (int k = 0; k + 1 < state.Level; ++k) {
    columns += state.MoreSiblings[k] ? pieces.Column : pieces.BlankColumn;
  }
  return columns;
}

}  // namespace

Walk::Walk(const ListingOptions& options, RunState& state, ResultFile& file, FolderSource& folders,
           std::function<void()> dispatch)
    : Options(options),
      State(state),
      File(file),
      Folders(folders),
      Dispatch(std::move(dispatch)),
      Text(options),
      MappedPrefix(Text.Final(options.FilePrefix, NameKind::File)),
      Pieces(PiecesOf(options.Style, options.Encoding)
                 .value_or(TreePieces{"|   ", "    ", "|---", "`---"})),
      Colors(options.Color ? std::optional<NameColors>(options.Colors) : std::nullopt) {}

bool NextAccepted(const ListingOptions& options, Folder& folder, FolderEntry& entry) {
  while (folder.Next(entry)) {
    if (options.ShowFileNames || entry.IsFolder) return true;
  }
  return false;
}

namespace {

std::uint64_t ListEntries(Walk& walk, Folder& folder, const std::string& folderPath);

// Lists the folder `entry` of `parent`, or the start folder when there is no parent (`opened`
// when it is open already). Gives the sum of the sizes listed below it.
std::uint64_t ScanFolder(Walk& walk, Folder* parent, const FolderEntry& entry,
                         const std::string& folderPath, std::unique_ptr<Folder> opened = nullptr) {
  RunState& state = walk.State;
  if (state.Level >= walk.Options.MaxLevel || state.AbortRequested) return 0;
  const LevelGuard level(state);

  const std::size_t pathLength = walk.NativePath.size();
  Retried(walk.Folders, [&] {
    walk.NativePath.resize(pathLength);
    walk.NativePath += entry.Name;
    AppendSeparator(walk.NativePath);
  });
  if (parent == nullptr) walk.StartLength = walk.NativePath.size();
  const std::unique_ptr<Folder> folder = parent   ? parent->OpenChild(entry)
                                         : opened ? std::move(opened)
                                                  : walk.Folders.OpenStart(entry.Name);
  using Reason = FolderNotRead::Reason;
  const FolderStatus status = folder->Status();
  // After an abort, a folder given up is no fault of its own.
  if (status != FolderStatus::Open && !state.AbortRequested) {
    walk.NotListed.push_back(
        {walk.NativePath, folder->ErrorCode(),
         status == FolderStatus::OutOfMemory ? Reason::NoResources : Reason::Unreadable});
  }
  if (walk.Form != nullptr) walk.Form->EnterFolder();
  const std::uint64_t total = ListEntries(walk, *folder, folderPath);
  if (walk.Form != nullptr) walk.Form->LeaveFolder();
  if (status == FolderStatus::Open && folder->ReadError() != 0) {
    walk.NotListed.push_back({walk.NativePath, folder->ReadError(), Reason::ReadStopped});
  }
  walk.NativePath.resize(pathLength);
  return total;
}

// Whether `entry` is a folder that the walk enters (within the depth limit).
bool IsEntered(const FolderEntry& entry) {
  return entry.IsFolder && !entry.IsLink;
}

// Counts `entry` for --report; gives the size it adds to its folder's total (none for a
// folder entered, whose total is its contents').
std::uint64_t Count(Walk& walk, const FolderEntry& entry) {
  if (entry.IsFolder) {
    ++walk.FoldersListed;
  } else {
    ++walk.FilesListed;
  }
  if (IsEntered(entry)) return 0;
  walk.BytesListed += entry.Size;
  return entry.Size;
}

// The colour of the name of `entry`.
std::string_view ColourOf(const Walk& walk, const FolderEntry& entry) {
  ColoredKind kind = ColoredKind::File;
  if (entry.IsLink) {
    kind = ColoredKind::Link;
  } else if (entry.IsFolder) {
    kind = ColoredKind::Folder;
  } else if (entry.Executable || IsProgramName(entry.Name)) {
    kind = ColoredKind::Executable;
  }
  return walk.Colors->For(kind, entry.Name);
}

// The entry `entry` of `folder` in the walk's form, and below it the folder's contents.
void FormEntry(Walk& walk, Folder& folder, const FolderEntry& entry) {
  FormWriter& form = *walk.Form;
  form.Entry(entry, std::string_view(walk.NativePath).substr(walk.StartLength));
  ++walk.LinesWritten;
  walk.Dispatch();
  if (IsEntered(entry)) ScanFolder(walk, &folder, entry, std::string());
  form.EndEntry();
}

std::uint64_t ListEntries(Walk& walk, Folder& folder, const std::string& folderPath) {
  const ListingOptions& options = walk.Options;
  RunState& state = walk.State;
  FolderEntry current;
  FolderEntry ahead;
  // The flat list's folder path in its final case and code page, and the path handed down
  // (only the flat list shows paths).
  std::string shownPath;
  std::string childPath;
  std::string columns;
  Retried(walk.Folders, [&] {
    if (walk.Form) return;
    if (options.FlatList) {
      shownPath = walk.Text.Final(folderPath, NameKind::Folder);
    } else {
      columns = TreeColumns(state, walk.Pieces);
    }
  });

  const DetailOptions& details = options.Details;
  std::uint64_t total = 0;
  bool found = NextAccepted(options, folder, current);
  while (found) {
    const bool hasNext = NextAccepted(options, folder, ahead);
    state.MoreSiblings[state.Level - 1] = hasNext;
    const bool isFile = !current.IsFolder;
    if (walk.Form != nullptr) {
      FormEntry(walk, folder, current);
      std::swap(current, ahead);
      found = hasNext;
      continue;
    }

    // A folder's total under --du is written over its blank size once its contents are.
    const bool totalLater = details.FolderTotals && IsEntered(current);
    std::size_t sizeAt = std::string::npos;
    std::string& line = walk.Line;
    const bool written = !options.FilesOnly || isFile;
    Retried(walk.Folders, [&] {
      line.clear();
      if (!options.FlatList) {
        line += columns;
        line += hasNext ? walk.Pieces.Branch : walk.Pieces.LastBranch;
      }
      if (details.Bracketed()) sizeAt = AppendDetails(line, current, details, totalLater);
      if (options.FlatList) {
        line += shownPath;
      } else if (isFile) {
        line += walk.MappedPrefix;
      }
      const std::string_view colour = walk.Colors ? ColourOf(walk, current) : std::string_view();
      if (!colour.empty()) NameColors::Start(line, colour);
      walk.Text.AppendName(line, current.Name, isFile ? NameKind::File : NameKind::Folder);
      if (!colour.empty()) NameColors::End(line);
      if (details.Classify) line += ClassifyMark(current);
      if (written) line += options.LineEnd;
    });
    const std::uint64_t lineAt = walk.File.Position();
    if (written) {
      walk.File.Write(line);
      ++walk.LinesWritten;
    }
    total += Count(walk, current);
    walk.Dispatch();

    if (!isFile && !current.IsLink) {
      Retried(walk.Folders, [&] {
        childPath.clear();
        if (options.FlatList) {
          childPath = folderPath;
          walk.Text.AppendPlain(childPath, current.Name);
          childPath += kPathSeparator;
        }
      });
      const std::uint64_t below = ScanFolder(walk, &folder, current, childPath);
      total += below;
      if (totalLater && written) {
        walk.File.WriteAt(lineAt + sizeAt, SizeText(below, details.Units, SizeWidth(details)));
      }
    }
    std::swap(current, ahead);
    found = hasNext;
  }
  return total;
}

}  // namespace

void ScanStart(Walk& walk, const std::string& startPath, const std::string& folderPath,
               std::unique_ptr<Folder> start) {
  FolderEntry entry;
  entry.Name = startPath;
  entry.IsFolder = true;
  ScanFolder(walk, nullptr, entry, folderPath, std::move(start));
}

}  // namespace kestrune
