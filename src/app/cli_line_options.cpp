/*
 * Turns the options on line style, document form, colour, escapes, NUL ends and link base into
 * settings, and judges them against the rest of the command line. ApplyLineOption runs once per
 * option while the line is parsed, in whatever order the user wrote them, so it checks only the
 * value itself. CheckLineChoices needs the finished ControlValues and runs after parsing;
 * ColorsNames then settles colour. A mistake travels as a returned text, and an empty text means
 * that nothing is wrong.
 */
#include "app/cli_line_options.h"

#include "app/cli_help.h"
#include "platform/code_page.h"
#include "platform/translation.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrune {
namespace {

// Compares whole texts, letter case included, so "JSON" finds nothing in kForms. The size N is
// deduced from the argument, which lets one function serve three tables of different lengths.
template <typename Value, std::size_t N>
std::optional<Value> Lookup(const std::array<std::pair<const char*, Value>, N>& table,
                            std::string_view text) {
  for (const auto& [name, value] : table) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// The stated count has to equal the number of rows: a larger one would add rows with a null name,
// which the comparison in Lookup can't take. The names appear again in the message of
// ApplyLineOption and in LineChoicesUsage.
constexpr std::array<std::pair<const char*, LineStyle>, 4> kStyles = {{
    {"classic", LineStyle::Classic},
    {"ascii", LineStyle::Ascii},
    {"unicode", LineStyle::Unicode},
    {"windows", LineStyle::Windows},
}};

// A form added here also needs its name in the chain in CheckLineChoices, which calls whatever it
// doesn't list "xml".
constexpr std::array<std::pair<const char*, ListingForm>, 5> kForms = {{
    {"text", ListingForm::Text},
    {"json", ListingForm::Json},
    {"csv", ListingForm::Csv},
    {"html", ListingForm::Html},
    {"xml", ListingForm::Xml},
}};

constexpr std::array<std::pair<const char*, ColorWhen>, 3> kColors = {{
    {"auto", ColorWhen::Auto},
    {"always", ColorWhen::Always},
    {"never", ColorWhen::Never},
}};

// An argument in a message, as the text rules of a listing show it.
std::string Quoted(std::string_view text) {
  return "\"" + NameForMessage(text) + "\"";
}

}  // namespace

std::string LineChoicesUsage() {
  // The box-drawing characters are values: the English texts are ASCII.
  return Format(
             _("      --style=STYLE  the tree's lines: classic - |--- and `--- (default, as the\n"
               "                     window's), ascii - |-- and `-- (as tree in ASCII),\n"
               "                     unicode - %s and %s (tree; in UTF-8 or DOS 866),\n"
               "                     windows - +--- and \\--- (tree /A of Windows)\n"),
             {"\u251C\u2500\u2500", "\u2514\u2500\u2500"}) +
         _(kSystemHelp.Color) +
         _("      --escape       a byte or character that a line can't show as a C-style\n"
           "                     escape (\\n, \\t, \\303) instead of \"?\"; a backslash as "
           "\\\\\n") +
         _("  -0, --null         for the flat list only: lines end in NUL, the names byte\n"
           "                     for byte in UTF-8 (for xargs -0)\n") +
         _("      --format=FORM  text - lines (default); json, csv, html, xml - one\n"
           "                     document in UTF-8: json and xml as tree writes them, csv a\n"
           "                     row an entry (path,type,size,modified) after a BOM, html a\n"
           "                     page of nested lists of links. Stray bytes of names become\n"
           "                     U+FFFD (with --escape, escapes); -s and -D add fields; a\n"
           "                     form takes no --dos, --style, --prefix, -0, --du, -F or\n"
           "                     --report, and --flat only with csv\n") +
         _("      --base=URL     for html: what the links begin with (by default they are\n"
           "                     relative to the start folder)\n");
}

std::string ApplyLineOption(const std::string& name, const std::string& value,
                            ControlValues& controls, LineChoices& choices) {
  if (name == "style") {
    const std::optional<LineStyle> style = Lookup(kStyles, value);
    if (!style) {
      return Format(_("unknown style %s: classic, ascii, unicode or windows"), {Quoted(value)});
    }
    controls.Style = *style;
    // Style alone can't show that "--style=classic" was given, as classic is also the default;
    // CheckLineChoices has to know.
    choices.StyleGiven = true;
  } else if (name == "format") {
    const std::optional<ListingForm> form = Lookup(kForms, value);
    if (!form) {
      return Format(_("unknown form %s: text, json, csv, html or xml"), {Quoted(value)});
    }
    controls.Form = *form;
  } else if (name == "color") {
    // The value is optional: "--color" alone arrives as an empty text and means always.
    const std::optional<ColorWhen> when =
        value.empty() ? ColorWhen::Always : Lookup(kColors, value);
    if (!when) return Format(_("unknown colour choice %s: auto, always or never"), {Quoted(value)});
    choices.Color = *when;
  } else if (name == "escape") {
    controls.Escape = true;
  } else if (name == "null") {
    controls.NullEnds = true;
  } else if (name == "base") {
    controls.BaseUrl = value;
  }
  return {};
}

std::string CheckLineChoices(const ControlValues& controls, const LineChoices& choices,
                             bool toTerminal) {
  const bool flat = controls.View == ResultView::Flat;
  if (controls.NullEnds && !flat) return _("option \"-0\" is for the flat list only (--flat)");
  if (controls.NullEnds && controls.Encoding == TextEncoding::Dos866)
    return _("options \"-0\" and \"--dos\" are mutually exclusive: NUL-ended lines are UTF-8");
  // Only a non-empty base counts, so "--base=" passes with any form.
  if (!controls.BaseUrl.empty() && controls.Form != ListingForm::Html)
    return _("option \"--base\" is for --format=html only");
  if (controls.Form != ListingForm::Text) {
    // Later tests overwrite earlier ones, so one option is named even when several clash: with
    // --format=json --dos --style=ascii, clash becomes "--dos" and then "--style", and the message
    // names --style. Automatic colour is no clash, as ColorsNames turns it off for documents.
    const char* clash = nullptr;
    if (flat && controls.Form != ListingForm::Csv) clash = "--flat";
    if (controls.Encoding == TextEncoding::Dos866) clash = "--dos";
    if (choices.StyleGiven) clash = "--style";
    if (choices.PrefixGiven) clash = "--prefix";
    if (controls.NullEnds) clash = "-0";
    if (choices.Color == ColorWhen::Always) clash = "--color";
    // A document's fields are its own: a size in bytes and an ISO 8601 time, where --size
    // and --date ask for them; nothing is written over, and the counts are always there.
    if (controls.Details.FolderTotals) clash = "--du";
    if (controls.Details.Classify) clash = "--classify";
    if (controls.Details.Report) clash = "--report";
    if (clash != nullptr) {
      const char* form = controls.Form == ListingForm::Json   ? "json"
                         : controls.Form == ListingForm::Csv  ? "csv"
                         : controls.Form == ListingForm::Html ? "html"
                                                              : "xml";
      return Format(_("option %s does not apply to --format=%s"), {Quoted(clash), form});
    }
  }
  // A terminal shows UTF-8, and DOS 866 has the box-drawing characters; Windows 1251 not.
  if (controls.Style == LineStyle::Unicode && controls.Encoding == TextEncoding::Windows1251 &&
      !toTerminal && !controls.NullEnds) {
    return _(
        "Windows 1251 has no characters for the lines of --style=unicode: give --utf8 or "
        "--dos");
  }
  return {};
}

bool ColorsNames(const ControlValues& controls, const LineChoices& choices, bool toTerminal,
                 bool noColor) {
  if (controls.Form != ListingForm::Text) return false;
  switch (choices.Color) {
    case ColorWhen::Always:
      // An explicit always holds for a pipe or a file too and outranks NO_COLOR.
      return true;
    case ColorWhen::Never:
      return false;
    case ColorWhen::Auto:
      break;
  }
  return toTerminal && !noColor;
}

}  // namespace kestrune
