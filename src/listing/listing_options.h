// The options of a listing run and the state of the walk.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace kestrune {

/// The deepest depth limit a run accepts: MaxLevel holds 8 bits, and 1..255 are its values.
inline constexpr int kDeepestLevel = 255;

/// The two views of a listing: the tree, or the flat list of full paths.
enum class ResultView { Tree, Flat };

/// The character set of a listing's lines.
enum class TextEncoding {
  Windows1251,  // every line
  Dos866,       // the entry lines in code page 866; the header line stays in Windows-1251
  Utf8,         // every line; a name that is valid UTF-8 as it is
};

/// How the tree view draws its connectors; Classic is the window's.
enum class LineStyle {
  Classic,  // "|---", "`---", "|   "
  Ascii,    // "|-- ", "`-- ", "|   ", as tree --charset=ascii
  Unicode,  // "├── ", "└── ", "│   ", as tree in UTF-8; in code page 866 its box characters
  Windows,  // "+---", "\---", "|   ", as Windows' tree /A
};

/// The form of a listing: text lines, or one document of another kind (always UTF-8).
enum class ListingForm { Text, Json, Csv, Html, Xml };

/// What each folder's entries are sorted by (kestrune-cli's --sort).
enum class SortKey {
  None,       // the file system's order
  Name,       // the user's collation
  Version,    // "file2" before "file10"
  Size,       // largest first
  Modified,   // newest first
  Extension,  // what follows the last ".", then the name
};

/// Folders before files, after them, or mixed with them.
enum class Grouping { Mixed, FoldersFirst, FilesFirst };

/// The order of each folder's entries. Any order but the file system's reads each folder
/// whole before it is listed.
struct SortOrder {
  SortKey Key = SortKey::None;
  bool Reverse = false;
  Grouping Groups = Grouping::Mixed;
  bool Sorts() const { return Key != SortKey::None || Reverse || Groups != Grouping::Mixed; }
};

/// How sizes are written: in bytes, or shortened to units of 1024 or of 1000.
enum class SizeUnits { Bytes, Binary, Decimal };

/// What a line tells of its entry besides its name (kestrune-cli's --size, --date,
/// --classify, --du, --report); nothing by default.
struct DetailOptions {
  bool Size = false;
  SizeUnits Units = SizeUnits::Bytes;
  /// A folder's size is the sum of the sizes listed below it.
  bool FolderTotals = false;
  bool Date = false;
  /// strftime's format of a date.
  std::string TimeFormat = "%Y-%m-%d %H:%M";
  /// A mark after the name: "/" folders, "@" links, "|" FIFOs, "=" sockets, "*" programs.
  bool Classify = false;
  /// A last line with the number of folders and files (and their size when sizes are shown).
  bool Report = false;
  /// Whether lines carry the bracketed field in front of the name.
  bool Bracketed() const { return Size || Date; }
};

/// The user's choices for one run. Texts are in the run's character set: Windows-1251, or
/// UTF-8 under TextEncoding::Utf8.
struct ListingOptions {
  /// Folder whose tree is listed, as written in the header line: ends in the separator, upper-cased
  /// under DirsUpper.
  std::string StartDir;
  /// Number of folder levels whose entries are listed: 1 lists the start folder's entries.
  std::uint8_t MaxLevel = 0;
  bool ShowFileNames = false;
  /// Put in front of every file name in the tree view; any length, empty allowed.
  std::string FilePrefix;
  bool FlatList = false;
  /// Flat view only: file lines alone, no header line (folders are still walked).
  bool FilesOnly = false;
  bool DirsUpper = false;
  bool FilesLower = false;
  TextEncoding Encoding = TextEncoding::Windows1251;
  /// Put at the end of every line: CR LF, or LF alone.
  std::string LineEnd = "\r\n";
  /// The order of each folder's entries.
  SortOrder Sort;
  /// What a line tells besides the name.
  DetailOptions Details;
  // kestrune-cli's choices of what a line tells; the window keeps the defaults.
  LineStyle Style = LineStyle::Classic;
  ListingForm Form = ListingForm::Text;
  /// A byte or character that a line can't show is a C-style escape instead of "?".
  bool Escape = false;
  /// Lines end in NUL and carry names byte for byte (unless Escape): the flat list for
  /// xargs -0. LineEnd is then "\0".
  bool NullEnds = false;
  /// Names coloured by their kind with ANSI sequences, by `Colors` (the form of LS_COLORS;
  /// empty: dircolors' defaults).
  bool Color = false;
  std::string Colors;
  /// HTML: what the links begin with; empty: relative to the start folder.
  std::string BaseUrl;
};

/// The state of the walk; Level is 0 whenever no walk is active.
struct RunState {
  /// Depth of the folder whose entries are being listed: 1 for the start folder.
  std::uint8_t Level = 0;
  /// Bit k: the entry at depth k+1 on the current path has a further accepted entry after it.
  std::bitset<256> MoreSiblings;
  /// The user asked the run to stop descending; tested on entry to every folder.
  bool AbortRequested = false;
};

}  // namespace kestrune
