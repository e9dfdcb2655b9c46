// The four forms: JSON and XML as tree -J and tree -X write them, HTML as one page of
// nested lists with a link per entry, CSV as one row per entry.
#include <memory>

#include "listing/form_writer.h"
#include "platform/path.h"
#include "platform/translation.h"

namespace kestrune {
namespace {

const char* KindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::Folder:
      return "directory";
    case EntryKind::Link:
      return "link";
    case EntryKind::File:
      break;
  }
  return "file";
}

// [ {"type":"directory","name":"...","contents":[ ... ]}, {"type":"report",...} ]
class JsonWriter : public FormWriter {
 public:
  using FormWriter::FormWriter;

 private:
  void OpenDocument(std::string_view, std::string_view) override { Write("["); }
  void OpenElement(EntryKind kind, std::string_view name, const FolderEntry* entry,
                   std::string_view, int level, bool first) override {
    m_text.assign(first ? "" : ",");
    m_text += m_options.LineEnd;
    m_text.append(static_cast<std::size_t>(level + 1) * 2, ' ');
    m_text += "{\"type\":\"";
    m_text += KindName(kind);
    m_text += "\",\"name\":\"";
    AppendJsonText(m_text, name);
    m_text += '"';
    if (entry != nullptr && entry->HasDetails) AppendDetails(*entry);
    Write(m_text);
  }
  // The details an entry carries, as fields after its name.
  void AppendDetails(const FolderEntry& entry) {
    if (m_details.Size) m_text += ",\"size\":" + std::to_string(entry.Size);
    if (m_details.Times) {
      m_text += ",\"time\":\"";
      AppendTime(m_text, entry.Modified);
      m_text += '"';
    }
  }
  void OpenContents(int) override { Write(",\"contents\":["); }
  void CloseContents(int level, bool any) override {
    if (any) {
      Write(m_options.LineEnd);
      WriteIndent(level + 1);
    }
    Write("]");
  }
  void CloseElement(EntryKind, int, bool) override { Write("}"); }
  void CloseDocument() override {
    Write(m_options.LineEnd);
    Write(",");
    Write(m_options.LineEnd);
    Write("  {\"type\":\"report\",\"directories\":");
    WriteNumber(m_folders);
    Write(",\"files\":");
    WriteNumber(m_files);
    Write("}");
    Write(m_options.LineEnd);
    Write("]");
    Write(m_options.LineEnd);
  }
};

// <tree><directory name="..."><file name="..."/>...</directory><report>...</report></tree>
class XmlWriter : public FormWriter {
 public:
  using FormWriter::FormWriter;

 private:
  void OpenDocument(std::string_view, std::string_view) override {
    Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    Write(m_options.LineEnd);
    Write("<tree>");
  }
  void OpenElement(EntryKind kind, std::string_view name, const FolderEntry* entry,
                   std::string_view, int level, bool) override {
    m_text.assign(m_options.LineEnd);
    m_text.append(static_cast<std::size_t>(level + 1) * 2, ' ');
    m_text += '<';
    m_text += KindName(kind);
    m_text += " name=\"";
    AppendMarkupText(m_text, name);
    m_text += '"';
    if (entry != nullptr && entry->HasDetails) AppendDetails(*entry);
    Write(m_text);
  }
  // The details an entry carries, as attributes after its name.
  void AppendDetails(const FolderEntry& entry) {
    if (m_details.Size) m_text += " size=\"" + std::to_string(entry.Size) + '"';
    if (m_details.Times) {
      m_text += " time=\"";
      AppendTime(m_text, entry.Modified);
      m_text += '"';
    }
  }
  void OpenContents(int) override { Write(">"); }
  void CloseContents(int, bool) override {}
  void CloseElement(EntryKind kind, int level, bool hadContents) override {
    if (!hadContents) {
      Write("/>");
      return;
    }
    Write(m_options.LineEnd);
    WriteIndent(level + 1);
    Write("</");
    Write(KindName(kind));
    Write(">");
  }
  void CloseDocument() override {
    const std::string_view end = m_options.LineEnd;
    Write(end);
    Write("  <report>");
    Write(end);
    Write("    <directories>");
    WriteNumber(m_folders);
    Write("</directories>");
    Write(end);
    Write("    <files>");
    WriteNumber(m_files);
    Write("</files>");
    Write(end);
    Write("  </report>");
    Write(end);
    Write("</tree>");
    Write(end);
  }
};

// One page: the start folder and its entries as nested lists, each name a link.
class HtmlWriter : public FormWriter {
 public:
  HtmlWriter(const ListingOptions& options, ResultFile& file)
      : FormWriter(options, file), m_foldersLabel(_("folders: ")), m_filesLabel(_(", files: ")) {}

 private:
  void OpenDocument(std::string_view startName, std::string_view) override {
    const std::string& end = m_options.LineEnd;
    m_text = "<!DOCTYPE html>" + end + "<html>" + end + "<head>" + end +
             "<meta charset=\"utf-8\">" + end + "<title>";
    AppendMarkupText(m_text, startName);
    m_text += "</title>" + end + "</head>" + end + "<body>" + end + "<h1>";
    AppendMarkupText(m_text, startName);
    m_text += "</h1>" + end + "<ul>" + end;
    Write(m_text);
  }
  void OpenElement(EntryKind kind, std::string_view name, const FolderEntry* entry,
                   std::string_view folderBelowStart, int, bool) override {
    m_text.assign("<li><a href=\"");
    AppendMarkupText(m_text, m_options.BaseUrl);
    if (!m_options.BaseUrl.empty() && !m_options.BaseUrl.ends_with('/')) m_text += '/';
    if (entry == nullptr) {
      if (m_options.BaseUrl.empty()) m_text += "./";
    } else {
      AppendLinkPath(m_text, folderBelowStart);
      AppendLinkPath(m_text, entry->Name);
      if (kind == EntryKind::Folder) m_text += '/';
    }
    m_text += "\">";
    AppendMarkupText(m_text, name);
    m_text += "</a>";
    if (entry != nullptr && entry->HasDetails) AppendDetails(*entry);
    Write(m_text);
  }
  // The details an entry carries, after its link.
  void AppendDetails(const FolderEntry& entry) {
    if (m_details.Size) m_text += " <span class=\"size\">" + std::to_string(entry.Size) + "</span>";
    if (m_details.Times) {
      m_text += " <time>";
      AppendTime(m_text, entry.Modified);
      m_text += "</time>";
    }
  }
  void OpenContents(int) override {
    Write(m_options.LineEnd);
    Write("<ul>");
    Write(m_options.LineEnd);
  }
  void CloseContents(int, bool) override {
    Write("</ul>");
    Write(m_options.LineEnd);
  }
  void CloseElement(EntryKind, int, bool) override {
    Write("</li>");
    Write(m_options.LineEnd);
  }
  void CloseDocument() override {
    const std::string_view end = m_options.LineEnd;
    Write("</ul>");
    Write(end);
    Write("<p>");
    Write(m_foldersLabel);
    WriteNumber(m_folders);
    Write(m_filesLabel);
    WriteNumber(m_files);
    Write("</p>");
    Write(end);
    Write("</body>");
    Write(end);
    Write("</html>");
    Write(end);
  }

  // The report's words, in the user's language, found before a want of memory can cut the
  // walk short.
  const char* const m_foldersLabel;
  const char* const m_filesLabel;
};

// A BOM, the header, then path,type,size,modified a row, quoted by RFC 4180.
class CsvWriter : public FormWriter {
 public:
  using FormWriter::FormWriter;

 private:
  void OpenDocument(std::string_view, std::string_view startPath) override {
    // The BOM tells a spreadsheet on either system that the rows are UTF-8.
    Write(
        "\xEF\xBB\xBF"
        "path,type,size,modified");
    Write(m_options.LineEnd);
    m_start.assign(startPath);
    AppendSeparator(m_start);
  }
  void OpenElement(EntryKind kind, std::string_view name, const FolderEntry* entry,
                   std::string_view folderBelowStart, int, bool) override {
    if (entry == nullptr || (m_options.FilesOnly && entry->IsFolder)) return;
    m_path.clear();
    AppendName(m_path, m_start, EntryKind::Folder);
    AppendName(m_path, folderBelowStart, EntryKind::Folder);
    m_path += name;
    m_text.clear();
    AppendField(m_path);
    m_text += ',';
    m_text += KindName(kind);
    m_text += ',';
    if (entry->HasDetails)
      AppendDetails(*entry);
    else
      m_text += ',';
    m_text += m_options.LineEnd;
    Write(m_text);
  }
  // The size and the modification time, the row's last two fields.
  void AppendDetails(const FolderEntry& entry) {
    if (m_details.Size) m_text += std::to_string(entry.Size);
    m_text += ',';
    if (m_details.Times) AppendTime(m_text, entry.Modified);
  }
  void AppendField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
      m_text += field;
      return;
    }
    m_text += '"';
    for (const char c : field) {
      if (c == '"') m_text += '"';
      m_text += c;
    }
    m_text += '"';
  }
  void OpenContents(int) override {}
  void CloseContents(int, bool) override {}
  void CloseElement(EntryKind, int, bool) override {}
  void CloseDocument() override {}

  std::string m_start;
  std::string m_path;
};

}  // namespace

std::unique_ptr<FormWriter> MakeFormWriter(const ListingOptions& options, ResultFile& file) {
  switch (options.Form) {
    case ListingForm::Json:
      return std::make_unique<JsonWriter>(options, file);
    case ListingForm::Xml:
      return std::make_unique<XmlWriter>(options, file);
    case ListingForm::Html:
      return std::make_unique<HtmlWriter>(options, file);
    case ListingForm::Csv:
      return std::make_unique<CsvWriter>(options, file);
    case ListingForm::Text:
      break;
  }
  return nullptr;
}

}  // namespace kestrune
