#include "app/cli_line_options.h"

#include "app/cli_help.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrune {
namespace {

template <typename Value, std::size_t N>
std::optional<Value> Lookup(const std::array<std::pair<const char*, Value>, N>& table,
                            std::string_view text) {
  for (const auto& [name, value] : table) {
    if (text == name) return value;
  }
  return std::nullopt;
}

constexpr std::array<std::pair<const char*, LineStyle>, 4> kStyles = {{
    {"classic", LineStyle::Classic},
    {"ascii", LineStyle::Ascii},
    {"unicode", LineStyle::Unicode},
    {"windows", LineStyle::Windows},
}};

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

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

std::string LineChoicesUsage() {
  return "      --style=ВИД    линии дерева: classic - |--- и `--- (по умолчанию, как у\n"
         "                     окна), ascii - |-- и `-- (как у tree в ASCII), unicode -\n"
         "                     ├── и └── (tree; в UTF-8 или DOS 866), windows - +--- и\n"
         "                     \\--- (tree /A в Windows)\n"
         "      --color[=КОГДА]" +
         std::string(kSystemHelp.Color) +
         "      --escape       байт или символ, которого строка не может показать, -\n"
         "                     экранированием в стиле C (\\n, \\t, \\303) вместо \"?\";\n"
         "                     обратная косая черта - \\\\\n"
         "  -0, --null         только для плоского списка: строки оканчиваются на NUL,\n"
         "                     имена байт в байт в UTF-8 (для xargs -0)\n"
         "      --format=ФОРМА text - строки (по умолчанию); json, csv, html, xml -\n"
         "                     один документ в UTF-8: json и xml - как tree -J и -X,\n"
         "                     csv - строка на запись (path,type,size,modified) с BOM,\n"
         "                     html - страница вложенных списков со ссылками.\n"
         "                     Недопустимые байты имён - U+FFFD (с --escape -\n"
         "                     экранированием); с формой нельзя --dos, --style,\n"
         "                     --prefix, -0, а --flat - только с csv\n"
         "      --base=URL     для html: начало ссылок (по умолчанию они относительны\n"
         "                     к начальной папке)\n";
}

std::string ApplyLineOption(const std::string& name, const std::string& value,
                            ControlValues& controls, LineChoices& choices) {
  if (name == "style") {
    const std::optional<LineStyle> style = Lookup(kStyles, value);
    if (!style) {
      return "неизвестный вид линий " + Quoted(value) +
             ": возможны classic, ascii, unicode и windows";
    }
    controls.Style = *style;
    choices.StyleGiven = true;
  } else if (name == "format") {
    const std::optional<ListingForm> form = Lookup(kForms, value);
    if (!form) {
      return "неизвестная форма " + Quoted(value) + ": возможны text, json, csv, html и xml";
    }
    controls.Form = *form;
  } else if (name == "color") {
    const std::optional<ColorWhen> when =
        value.empty() ? ColorWhen::Always : Lookup(kColors, value);
    if (!when) return "неизвестное значение " + Quoted(value) + ": возможны auto, always и never";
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
  if (controls.NullEnds && !flat) return "параметр \"-0\" - только для плоского списка (--flat)";
  if (controls.NullEnds && controls.Encoding == TextEncoding::Dos866)
    return "параметры \"-0\" и \"--dos\" несовместимы: строки с NUL - в UTF-8";
  if (!controls.BaseUrl.empty() && controls.Form != ListingForm::Html)
    return "параметр \"--base\" - только для --format=html";
  if (controls.Form != ListingForm::Text) {
    const char* clash = nullptr;
    if (flat && controls.Form != ListingForm::Csv) clash = "--flat";
    if (controls.Encoding == TextEncoding::Dos866) clash = "--dos";
    if (choices.StyleGiven) clash = "--style";
    if (choices.PrefixGiven) clash = "--prefix";
    if (controls.NullEnds) clash = "-0";
    if (choices.Color == ColorWhen::Always) clash = "--color";
    if (clash != nullptr) {
      return std::string("параметр \"") + clash + "\" не применим к --format=" +
             (controls.Form == ListingForm::Json   ? "json"
              : controls.Form == ListingForm::Csv  ? "csv"
              : controls.Form == ListingForm::Html ? "html"
                                                   : "xml");
    }
  }
  // A terminal shows UTF-8, and DOS 866 has the box-drawing characters; Windows 1251 not.
  if (controls.Style == LineStyle::Unicode && controls.Encoding == TextEncoding::Windows1251 &&
      !toTerminal && !controls.NullEnds) {
    return "в кодировке Windows 1251 нет символов линий --style=unicode: укажите --utf8 "
           "или --dos";
  }
  return {};
}

bool ColorsNames(const ControlValues& controls, const LineChoices& choices, bool toTerminal,
                 bool noColor) {
  if (controls.Form != ListingForm::Text) return false;
  switch (choices.Color) {
    case ColorWhen::Always:
      return true;
    case ColorWhen::Never:
      return false;
    case ColorWhen::Auto:
      break;
  }
  return toTerminal && !noColor;
}

}  // namespace kestrune
