// The recursive walk over the folders and the line format of both views.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "listing/line_style.h"
#include "listing/line_text.h"
#include "listing/listing_options.h"
#include "listing/name_colors.h"
#include "platform/folder_source.h"

namespace kestrune {

class FormWriter;
class ResultFile;

/// A folder listed with its line but without its contents, or without all of them.
struct FolderNotRead {
  enum class Reason {
    NoResources,  // not opened for want of descriptors or memory, through no fault of its own
    Unreadable,   // not opened: no right to read it, vanished, a fault of the file system
    ReadStopped,  // a read failed before its end: the entries before it are listed
  };
  /// Native, ending in "/".
  std::string Path;
  /// The platform's error code of the failure; 0 when it is not known.
  int ErrorCode = 0;
  Reason Why = Reason::NoResources;
};

/// Everything one walk works with. The text of names is derived from the options once, so
/// each entry costs one pass over its name.
struct Walk {
  /// `dispatch` runs after every entry: the host's "dispatch pending messages".
  Walk(const ListingOptions& options, RunState& state, ResultFile& file, FolderSource& folders,
       std::function<void()> dispatch);

  const ListingOptions& Options;
  RunState& State;
  ResultFile& File;
  FolderSource& Folders;
  std::function<void()> Dispatch;
  /// How native names become the text of the lines.
  LineText Text;
  /// FilePrefix as it stands in front of a file name in the tree.
  std::string MappedPrefix;
  /// The connectors of the tree view, in the listing's character set.
  TreePieces Pieces;
  /// The colours of names, when the options ask for them.
  std::optional<NameColors> Colors;
  /// Where the entries go when the listing is a document of another form than text lines;
  /// null for the lines.
  FormWriter* Form = nullptr;
  /// Bytes of NativePath that name the start folder, its separator included.
  std::size_t StartLength = 0;
  /// Lines written so far.
  std::uint64_t LinesWritten = 0;
  /// Folders and files accepted so far (for --report), and the size of the files among them.
  std::uint64_t FoldersListed = 0;
  std::uint64_t FilesListed = 0;
  std::uint64_t BytesListed = 0;
  /// The line under construction, kept to reuse its storage.
  std::string Line;
  /// The native path of the folder being listed, ending in the separator.
  std::string NativePath;
  /// The folders below the start folder whose contents are not listed, or not all of them.
  std::vector<FolderNotRead> NotListed;
};

/// Lists the folder `startPath` (native, as the user gave it) and, depth first, the folders
/// below it. `folderPath` is its plain text (LineText) ending in the separator, as the flat list
/// shows it before case change and code page. `start`, when given, is the start folder as
/// walk.Folders opened it already; else the walk opens it. On every way out, a WriteError
/// included, Level is back at its value from before the call and every folder opened by the
/// walk is released.
void ScanStart(Walk& walk, const std::string& startPath, const std::string& folderPath,
               std::unique_ptr<Folder> start = nullptr);

/// Moves `folder` to its next entry that the options accept and fills `entry`; false when
/// there is none.
bool NextAccepted(const ListingOptions& options, Folder& folder, FolderEntry& entry);

}  // namespace kestrune
