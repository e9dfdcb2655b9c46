// The recursive walk over the folders and the line format of both views.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "listing/line_text.h"
#include "listing/listing_options.h"
#include "platform/folder_search.h"

namespace kestrune {

class ResultFile;

/// Everything one walk works with. The text of names is derived from the options once, so
/// each entry costs one pass over its name.
struct Walk {
  /// `dispatch` runs after every entry: the host's "dispatch pending messages".
  Walk(const ListingOptions& options, RunState& state, ResultFile& file,
       std::function<void()> dispatch);

  const ListingOptions& Options;
  RunState& State;
  ResultFile& File;
  std::function<void()> Dispatch;
  /// How native names become the text of the lines.
  LineText Text;
  /// FilePrefix as it stands in front of a file name in the tree.
  std::string MappedPrefix;
  /// Lines written so far.
  std::uint64_t LinesWritten = 0;
  /// The line under construction, kept to reuse its storage.
  std::string Line;
};

/// Lists the folder `nativeName` (opened relative to `parentFd`) and, depth first, the
/// folders below it. `folderPath` is its plain text (LineText) ending in "/", as the flat
/// list shows it before case change and code page. On every way out, a WriteError included,
/// Level is back at its value from before the call and the folder is closed.
void ScanFolder(Walk& walk, int parentFd, const char* nativeName, const std::string& folderPath);

/// Moves `search` to its next entry that the options accept and fills `entry`; false when
/// there is none.
bool NextAccepted(const ListingOptions& options, FolderSearch& search, FolderEntry& entry);

}  // namespace kestrune
