#include "listing/line_text.h"

namespace kestrune {
namespace {

ByteMap FinalMap(bool changeCase, const ByteMap& caseMap, TextEncoding encoding) {
  const ByteMap& first = changeCase ? caseMap : IdentityMap();
  return Compose(first, encoding == TextEncoding::Dos866 ? OemMap() : IdentityMap());
}

}  // namespace

LineText::LineText(const ListingOptions& options)
    : m_utf8(options.Encoding == TextEncoding::Utf8),
      m_dos(options.Encoding == TextEncoding::Dos866),
      m_whole(options.Escape || options.NullEnds),
      m_unshowable(options.Escape ? Unshowable::Escape : Unshowable::Keep),
      m_folderCase(options.DirsUpper ? UpperCaseMap() : IdentityMap()),
      m_folderMap(FinalMap(options.DirsUpper, UpperCaseMap(), options.Encoding)),
      m_fileMap(FinalMap(options.FilesLower, LowerCaseMap(), options.Encoding)) {}

void LineText::AppendWhole(std::string& out, std::string_view native, const ByteMap& map) const {
  if (m_utf8) {
    AppendUtf8Name(out, native, map, m_unshowable);
  } else {
    AppendEscapedText(out, native, map);
  }
}

void LineText::AppendPlain(std::string& out, std::string_view native) const {
  if (m_whole) {
    out += native;
  } else if (m_utf8) {
    AppendUtf8Text(out, native, IdentityMap());
  } else {
    AppendText(out, native, IdentityMap());
  }
}

void LineText::AppendReport(std::string& out, std::string_view native) const {
  if (m_utf8) {
    AppendUtf8Text(out, native, IdentityMap());
  } else {
    AppendText(out, native, m_dos ? OemMap() : IdentityMap());
  }
}

void LineText::AppendName(std::string& line, std::string_view native, NameKind kind) const {
  if (m_whole) {
    AppendWhole(line, native, Map(kind));
  } else if (m_utf8) {
    AppendUtf8Text(line, native, Map(kind));
  } else {
    AppendText(line, native, Map(kind));
  }
}

std::string LineText::Final(std::string_view plain, NameKind kind) const {
  if (m_whole) {
    std::string text;
    AppendWhole(text, plain, Map(kind));
    return text;
  }
  if (!m_utf8) return Translate(plain, Map(kind));
  // Plain UTF-8 text is clean already, so only its case changes here.
  std::string text;
  AppendUtf8Text(text, plain, Map(kind));
  return text;
}

std::string LineText::Header(std::string_view plain) const {
  if (m_whole) {
    std::string text;
    AppendWhole(text, plain, m_folderCase);
    return text;
  }
  if (!m_utf8) return Translate(plain, m_folderCase);
  std::string text;
  AppendUtf8Text(text, plain, m_folderCase);
  return text;
}

}  // namespace kestrune
