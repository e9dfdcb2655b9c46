#include "listing/form_writer.h"

#include <charconv>

#include "listing/entry_details.h"
#include "platform/path.h"
#include "platform/result_file.h"
#include "platform/unicode.h"

namespace kestrune {

FormWriter::FormWriter(const ListingOptions& options, ResultFile& file)
    : m_options(options),
      m_details(WantsOf(options.Form, options.Details)),
      m_file(file),
      m_folderCase(options.DirsUpper ? UpperCaseMap() : IdentityMap()),
      m_fileCase(options.FilesLower ? LowerCaseMap() : IdentityMap()) {}

EntryWants FormWriter::WantsOf(ListingForm form, const DetailOptions& details) {
  EntryWants wants;
  if (form == ListingForm::Text) return wants;
  wants.Size = details.Size || form == ListingForm::Csv;
  wants.Times = details.Date || form == ListingForm::Csv;
  return wants;
}

void FormWriter::Begin(std::string_view startPath) {
  m_name.clear();
  AppendName(m_name, startPath, EntryKind::Folder);
  OpenDocument(m_name, startPath);
  OpenElement(EntryKind::Folder, m_name, nullptr, {}, 0, true);
  m_depth = 0;
  m_open.reset();
  m_contents.reset();
  m_any.reset();
  m_open.set(0);
  m_kinds[0] = EntryKind::Folder;
}

void FormWriter::Entry(const FolderEntry& entry, std::string_view folderBelowStart) {
  const EntryKind kind = entry.IsLink     ? EntryKind::Link
                         : entry.IsFolder ? EntryKind::Folder
                                          : EntryKind::File;
  m_name.clear();
  AppendName(m_name, entry.Name, kind);
  const int level = m_depth;
  OpenElement(kind, m_name, &entry, folderBelowStart, level, !m_any[level]);
  // Only what was written counts: a want of memory above leaves the state as it was.
  m_any.set(level);
  m_open.set(level);
  m_contents.reset(level);
  m_kinds[level] = kind;
  ++(kind == EntryKind::Folder ? m_folders : m_files);
}

void FormWriter::EnterFolder() {
  OpenContents(m_depth);
  m_contents.set(m_depth);
  ++m_depth;
  m_any.reset(m_depth);
  m_open.reset(m_depth);
}

void FormWriter::LeaveFolder() {
  if (m_open[m_depth]) EndEntry();
  CloseContents(m_depth - 1, m_any[m_depth]);
  --m_depth;
}

void FormWriter::EndEntry() {
  CloseElement(m_kinds[m_depth], m_depth, m_contents[m_depth]);
  m_open.reset(m_depth);
}

void FormWriter::End() {
  if (m_open[m_depth]) EndEntry();
  while (m_depth > 0) {
    LeaveFolder();
    EndEntry();
  }
  CloseDocument();
}

void FormWriter::Write(std::string_view text) {
  m_file.Write(text);
}

void FormWriter::WriteIndent(int level) {
  static constexpr char kBlanks[] =
      "                                                                ";
  std::size_t left = static_cast<std::size_t>(level) * 2;
  while (left > 0) {
    const std::size_t piece = left < sizeof kBlanks - 1 ? left : sizeof kBlanks - 1;
    Write(std::string_view(kBlanks, piece));
    left -= piece;
  }
}

void FormWriter::AppendName(std::string& out, std::string_view native, EntryKind kind) const {
  const ByteMap& caseMap = kind == EntryKind::Folder ? m_folderCase : m_fileCase;
  AppendUtf8Name(out, native, caseMap, m_options.Escape ? Unshowable::Escape : Unshowable::Replace);
}

void FormWriter::WriteNumber(std::uint64_t count) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, count);
  Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void FormWriter::AppendTime(std::string& out, std::int64_t secondsSince1970) {
  std::int64_t days = secondsSince1970 / 86400;
  std::int64_t seconds = secondsSince1970 % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  const auto [year, month, day] = DateOfDay(days);
  const auto two = [&out](std::int64_t value, char after) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
    if (after != 0) out += after;
  };
  if (year < 0 || year > 9999) {
    out += "0000-01-01T00:00:00Z";
    return;
  }
  two(year / 100, 0);
  two(year % 100, '-');
  two(month, '-');
  two(day, 'T');
  two(seconds / 3600, ':');
  two(seconds / 60 % 60, ':');
  two(seconds % 60, 'Z');
}

void AppendJsonText(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
}

void AppendMarkupText(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    ++i;
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&#39;";
        continue;
      // Written as references, so that a parser gives them back instead of blanks.
      case '\t':
        out += "&#9;";
        continue;
      case '\n':
        out += "&#10;";
        continue;
      case '\r':
        out += "&#13;";
        continue;
      default:
        break;
    }
    // Characters that markup can't carry at all: the other C0 controls, U+FFFE, U+FFFF.
    const bool noCharacter = byte < 0x20 || (byte == 0xEF && text.substr(i, 2) == "\xBF\xBE") ||
                             (byte == 0xEF && text.substr(i, 2) == "\xBF\xBF");
    if (noCharacter) {
      out += "\xEF\xBF\xBD";
      if (byte == 0xEF) i += 2;
      continue;
    }
    out += c;
  }
}

void AppendLinkPath(std::string& out, std::string_view native) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : native) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (c == kPathSeparator || c == '/') {
      out += '/';
    } else if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

}  // namespace kestrune
