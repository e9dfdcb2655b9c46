// How the native bytes of names become the text of a listing's lines.
#pragma once

#include <string>
#include <string_view>

#include "listing/listing_options.h"
#include "platform/code_page.h"

namespace kestrune {

/// Whose case change a name takes: folder names (and the folder paths of the flat list) or
/// file names (and the prefix in front of them).
enum class NameKind { Folder, File };

/// The text of names in one listing, by its options: the character set, the case change of
/// folder names and of file names, and "?" for every byte or character that can't stand in
/// a line. Plain text is a name in the listing's character set before case change and the
/// DOS code page: Windows-1251, or UTF-8 under TextEncoding::Utf8. Under Escape or NullEnds
/// nothing is lost: plain text is then the native bytes themselves, and the final form
/// escapes (or, for NUL-ended lines, keeps) what the line can't show.
class LineText {
 public:
  /// Takes Encoding, DirsUpper, FilesLower, Escape and NullEnds from `options`.
  explicit LineText(const ListingOptions& options);

  /// Appends native bytes to `out` as plain text.
  void AppendPlain(std::string& out, std::string_view native) const;
  /// Appends native bytes to `out` in the listing's character set, the DOS code page
  /// included, with no change of case: the form of the report line.
  void AppendReport(std::string& out, std::string_view native) const;
  /// Appends a native name to `line` in its final form for `kind`.
  void AppendName(std::string& line, std::string_view native, NameKind kind) const;
  /// Plain text in its final form for `kind`.
  std::string Final(std::string_view plain, NameKind kind) const;
  /// Plain text with the case change of folder names alone, never in the DOS code page: the
  /// form of the header line.
  std::string Header(std::string_view plain) const;

 private:
  const ByteMap& Map(NameKind kind) const {
    return kind == NameKind::Folder ? m_folderMap : m_fileMap;
  }

  /// Appends native bytes in their final form by `map` when nothing may be lost.
  void AppendWhole(std::string& out, std::string_view native, const ByteMap& map) const;

  bool m_utf8;
  bool m_dos;
  bool m_whole;
  Unshowable m_unshowable;
  ByteMap m_folderCase;
  // Case change, then the code page: the whole way from plain text to the final form.
  ByteMap m_folderMap;
  ByteMap m_fileMap;
};

}  // namespace kestrune
