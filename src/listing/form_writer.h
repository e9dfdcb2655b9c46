// The forms of a listing beyond its text lines: JSON, CSV, HTML and XML documents, each
// written as the walk goes, entry by entry, with nothing of the tree held in memory.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "listing/listing_options.h"
#include "platform/code_page.h"
#include "platform/folder_source.h"

namespace kestrune {

class ResultFile;

/// What an entry is, as a form names it.
enum class EntryKind { Folder, File, Link };

/// Writes one document of a form from the events of the walk: the start folder (Begin), each
/// entry (Entry ... EndEntry), around the entries of a folder that is listed (EnterFolder ...
/// LeaveFolder), and the end (End). Names are UTF-8 in every form: a byte outside a
/// well-formed sequence becomes U+FFFD, or under Escape each name is the C-style escape
/// text of the lines (lossless), quoted by the rules of the form. Memory is bounded by the
/// depth limit: a few bits and one kind a level.
class FormWriter {
 public:
  FormWriter(const ListingOptions& options, ResultFile& file);
  virtual ~FormWriter() = default;
  FormWriter(const FormWriter&) = delete;
  FormWriter& operator=(const FormWriter&) = delete;

  /// The start of the document and the element of the start folder (`startPath`, native, as
  /// the user gave it).
  void Begin(std::string_view startPath);
  /// The element of `entry`, whose folder lies at `folderBelowStart` (native, below the
  /// start folder, ending in the separator; empty for the start folder's own entries). It
  /// stays open for the folder's contents until EndEntry.
  void Entry(const FolderEntry& entry, std::string_view folderBelowStart);
  /// The entries of the folder whose element is open follow, until LeaveFolder.
  void EnterFolder();
  void LeaveFolder();
  void EndEntry();
  /// Closes every element still open, whether the walk ended or was cut short (a want of
  /// memory: the end allocates nothing), then writes the counts and the document's end, so
  /// the document parses. Throws WriteError as every write does.
  void End();

  /// What each entry carries in `form`: its size and time when `details` asks for them
  /// (--size, --date), and always in CSV, whose rows have a place for both.
  static EntryWants WantsOf(ListingForm form, const DetailOptions& details);

 protected:
  /// The deepest element: the start folder's, then one a level.
  static constexpr int kLevels = kDeepestLevel + 2;

  /// The pieces that each form writes. `level` is 0 for the start folder's element.
  virtual void OpenDocument(std::string_view startName, std::string_view startPath) = 0;
  /// `entry` is null for the start folder; `name` is its text, ready to quote.
  virtual void OpenElement(EntryKind kind, std::string_view name, const FolderEntry* entry,
                           std::string_view folderBelowStart, int level, bool first) = 0;
  virtual void OpenContents(int level) = 0;
  virtual void CloseContents(int level, bool any) = 0;
  virtual void CloseElement(EntryKind kind, int level, bool hadContents) = 0;
  virtual void CloseDocument() = 0;

  void Write(std::string_view text);
  /// Two blanks a level, for the forms that indent.
  void WriteIndent(int level);
  /// The name in UTF-8, case changed for its kind, stray bytes as U+FFFD (or escaped).
  void AppendName(std::string& out, std::string_view native, EntryKind kind) const;
  /// `count` in decimal, without allocating.
  void WriteNumber(std::uint64_t count);
  /// The modification time as ISO 8601 in UTC: "2027-01-02T10:03:23Z".
  static void AppendTime(std::string& out, std::int64_t secondsSince1970);

  const ListingOptions& m_options;
  /// What the elements show beyond the name, where the entries carry it (HasDetails).
  EntryWants m_details;
  /// Reused for each element, so that an entry costs no allocation once it has grown.
  std::string m_text;
  std::string m_name;
  /// The entries below the start folder: folders, and files with links.
  std::uint64_t m_folders = 0;
  std::uint64_t m_files = 0;

 private:
  ResultFile& m_file;
  ByteMap m_folderCase;
  ByteMap m_fileCase;
  /// Elements open: `m_depth` contents lists, and at each level whether its element is open,
  /// had contents, and held an entry; the kind of each open element.
  int m_depth = 0;
  std::bitset<kLevels> m_open;
  std::bitset<kLevels> m_contents;
  std::bitset<kLevels> m_any;
  EntryKind m_kinds[kLevels] = {};
};

/// The writer of `options.Form` (not Text) into `file`.
std::unique_ptr<FormWriter> MakeFormWriter(const ListingOptions& options, ResultFile& file);

/// Appends `text` (UTF-8) to `out` as the body of a JSON string.
void AppendJsonText(std::string& out, std::string_view text);
/// Appends `text` (UTF-8) to `out` as the text of an XML attribute or an HTML text.
void AppendMarkupText(std::string& out, std::string_view text);
/// Appends native bytes to `out` percent-encoded for a link, the separator as "/".
void AppendLinkPath(std::string& out, std::string_view native);

}  // namespace kestrune
