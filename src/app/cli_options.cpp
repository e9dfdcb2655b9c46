#include "app/cli_options.h"

#include <getopt.h>

#include <optional>
#include <string_view>

#include "app/cli_help.h"
#include "listing/start_values.h"
#include "platform/code_page.h"

namespace kestrune {

std::string CliUsage() {
  const std::string deepest = std::to_string(kDeepestLevel);
  const std::string depth = std::to_string(kDefaultMaxLevel);
  const std::string resultFile = kDefaultResultFile;
  const std::string prefix = kDefaultFilePrefix;
  return "Использование: kestrune-cli [ПАРАМЕТР]... [ПАПКА [УРОВЕНЬ]]\n"
         "Записывает дерево папок, начиная с ПАПКИ (по умолчанию текущей), в текстовый\n"
         "файл на УРОВЕНЬ вглубь (целое число 1.." +
         deepest + ", по умолчанию " + depth +
         ").\n"
         "\n"
         "  -o, --output=ФАЙЛ  файл результата (по умолчанию " +
         resultFile +
         ");\n"
         "                     \"-\" или пустое имя: стандартный вывод\n"
         "      --flat         плоский список полных путей вместо дерева\n"
         "      --files-only   только для плоского списка: одни строки файлов,\n"
         "                     без заголовка\n"
         "      --no-files     выводить только папки\n"
         "      --prefix=ТЕКСТ текст перед именами файлов в дереве (по умолчанию \"" +
         prefix +
         "\";\n"
         "                     может быть пустым)\n"
         "      --dirs-upper   имена папок заглавными буквами\n"
         "      --files-lower  имена файлов строчными буквами\n"
         "      --dos          строки записей в кодировке DOS 866 вместо Windows 1251\n"
         "      --utf8         все строки в UTF-8, имена как есть (несовместим с --dos)\n"
         "      --lf           строки оканчиваются на LF вместо CR LF\n"
         "      --sort=ПОРЯДОК порядок записей в каждой папке: none - как их отдаёт\n" +
         kSystemHelp.NameOrder +
         "                     записи папки читаются в память целиком, и память\n"
         "                     растёт с самой большой папкой\n" +
         LineChoicesUsage() +
         "  -j, --jobs=N       читать до N папок одновременно (десятичное число 1.." +
         std::to_string(kMaxJobs) + ",\n" + "                     по умолчанию " +
         std::to_string(kDefaultJobs) +
         "); 1 - по одной, без потоков. Потоки\n"
         "                     читают заранее папки, в которые программа войдёт\n"
         "                     следующими; список тот же\n"
         "  -h, --help         показать эту справку и выйти\n"
         "      --version      показать версию и выйти\n"
         "\n"
         "По умолчанию строки - 8-битный текст в Windows 1251 с окончанием CR LF, как у\n" +
         kSystemHelp.PlainText + "\n" + kSystemHelp.Terminal +
         "\n"
         "Первое нажатие Ctrl+C прерывает построение: в новые папки программа не заходит,\n"
         "но дописывает записи уже открытых папок.\n"
         "\n"
         "Коды выхода:\n"
         "  0    список записан\n"
         "  1    ошибка записи или нехватка памяти (записанное остаётся в файле);\n"
         "       папка не прочитана из-за нехватки ресурсов системы (её содержимого\n"
         "       нет в списке)\n"
         "  2    неверный вызов или уровень погружения; ПАПКА не открывается; файл\n"
         "       результата не открывается на запись\n"
         "  130  построение прервано по Ctrl+C\n" +
         kSystemHelp.ReaderGone;
}

namespace {

// getopt_long's codes of the options: the letter of those that have one.
enum OptionCode : int {
  kOutput = 'o',
  kHelp = 'h',
  kFlat = 256,
  kFilesOnly,
  kNoFiles,
  kPrefix,
  kDirsUpper,
  kFilesLower,
  kDos,
  kUtf8,
  kLf,
  kSort,
  kVersion,
  // What a line tells: applied by ApplyLineOption.
  kStyle,
  kColor,
  kEscape,
  kFormat,
  kBase,
  kNull = '0',
  kJobs = 'j',
};

const option kLongOptions[] = {
    {"output", required_argument, nullptr, kOutput},
    {"flat", no_argument, nullptr, kFlat},
    {"files-only", no_argument, nullptr, kFilesOnly},
    {"no-files", no_argument, nullptr, kNoFiles},
    {"prefix", required_argument, nullptr, kPrefix},
    {"dirs-upper", no_argument, nullptr, kDirsUpper},
    {"files-lower", no_argument, nullptr, kFilesLower},
    {"dos", no_argument, nullptr, kDos},
    {"utf8", no_argument, nullptr, kUtf8},
    {"lf", no_argument, nullptr, kLf},
    {"sort", required_argument, nullptr, kSort},
    {"style", required_argument, nullptr, kStyle},
    {"color", optional_argument, nullptr, kColor},
    {"escape", no_argument, nullptr, kEscape},
    {"null", no_argument, nullptr, kNull},
    {"format", required_argument, nullptr, kFormat},
    {"base", required_argument, nullptr, kBase},
    {"jobs", required_argument, nullptr, kJobs},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// "-": operands come back in their place among the options (code 1); ":": a missing value
// comes back as ":", and getopt_long prints nothing.
constexpr const char* kShortOptions = "-:ho:j:0";

// An argument in a message, as the text rules of a listing show it.
std::string Quoted(std::string_view text) {
  return "\"" + NameForMessage(text) + "\"";
}

// The value of a text of decimal digits alone (no sign, no blank, no other base), up to
// `limit`; nothing for any other text or a greater value.
std::optional<unsigned> PlainDecimal(std::string_view text, unsigned limit) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

// "--name" of the long option with `code`, or "-c" when it has a letter and was given so.
std::string OptionName(int code, bool givenLong) {
  if (!givenLong && code < 256) return std::string("-") + static_cast<char>(code);
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  }
  return "?";
}

bool TakesValue(int code) {
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code) return o.has_arg != no_argument;
  }
  return true;
}

// What is wrong with the option in `argument` that getopt_long refused with `code` ("?" or
// ":") and `refused` (its optopt).
std::string Refusal(int code, int refused, std::string_view argument) {
  const bool givenLong = argument.starts_with("--");
  // Some getopt_long (BSD's, on Windows) also answer ":" for a value given to an option
  // that takes none.
  if (code == ':' && TakesValue(refused))
    return "параметру " + Quoted(OptionName(refused, givenLong)) + " нужно значение";
  if (!givenLong)
    return "неизвестный параметр " + Quoted(std::string("-") + static_cast<char>(refused));
  if (refused != 0) {
    return "параметр " + Quoted(OptionName(refused, true)) + " не принимает значения";
  }
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  std::string fitting;
  int count = 0;
  for (const option& o : kLongOptions) {
    if (o.name == nullptr || !std::string_view(o.name).starts_with(name)) continue;
    fitting += std::string(count++ == 0 ? "" : ", ") + "--" + o.name;
  }
  if (count > 1) return "неоднозначный параметр " + Quoted(argument) + " (" + fitting + ")";
  return "неизвестный параметр " + Quoted(argument);
}

// Applies the option `code` with `value` to `line`; what is wrong with it, or nothing.
std::string Apply(CommandLine& line, int code, const std::string& value) {
  ControlValues& controls = line.Controls;
  switch (code) {
    case kOutput:
      controls.ResultFile = value == "-" ? std::string() : value;
      break;
    case kFlat:
      controls.View = ResultView::Flat;
      break;
    case kFilesOnly:
      controls.FilesOnly = true;
      break;
    case kNoFiles:
      controls.FileNames = false;
      break;
    case kPrefix:
      controls.FilePrefix = value;
      line.Lines.PrefixGiven = true;
      break;
    case kDirsUpper:
      controls.DirsUpper = true;
      break;
    case kFilesLower:
      controls.FilesLower = true;
      break;
    case kDos:
    case kUtf8: {
      const TextEncoding encoding = code == kDos ? TextEncoding::Dos866 : TextEncoding::Utf8;
      const bool clash =
          controls.Encoding != TextEncoding::Windows1251 && controls.Encoding != encoding;
      controls.Encoding = encoding;
      if (clash) return "параметры \"--dos\" и \"--utf8\" несовместимы";
      break;
    }
    case kLf:
      controls.LfLineEnds = true;
      break;
    case kSort:
      if (value != "name" && value != "none") {
        return "неизвестный порядок " + Quoted(value) + ": возможны name и none";
      }
      controls.SortByName = value == "name";
      break;
    case kJobs: {
      const std::optional<unsigned> jobs = PlainDecimal(value, kMaxJobs);
      if (!jobs || *jobs < 1) {
        return "число папок, читаемых одновременно, должно быть десятичным числом от 1 до " +
               std::to_string(kMaxJobs) + ": " + Quoted(value);
      }
      line.Jobs = *jobs;
      break;
    }
    case kHelp:
      line.ShowHelp = true;
      break;
    case kVersion:
      line.ShowVersion = true;
      break;
    case kStyle:
    case kColor:
    case kEscape:
    case kFormat:
    case kBase:
    case kNull:
      return ApplyLineOption(OptionName(code, true).substr(2), value, controls, line.Lines);
  }
  return {};
}

// A negative depth such as "-1" is an operand, which getopt_long would take for options.
// "-0" alone is the option -0 (no depth limit is 0).
bool IsNegativeNumber(const std::string& argument) {
  if (argument == "-0") return false;
  return argument.size() >= 2 && argument[0] == '-' && argument[1] >= '0' && argument[1] <= '9';
}

// The arguments as getopt_long reads them, after the program's name: each negative number
// stands there as an empty text, which it takes for an operand (or an option's value);
// Original() gives back what the user wrote.
class GetoptArguments {
 public:
  explicit GetoptArguments(const std::vector<std::string>& arguments) : m_arguments(arguments) {
    m_texts.reserve(arguments.size());
    m_pointers.push_back(const_cast<char*>("kestrune-cli"));
    for (const std::string& argument : arguments) {
      m_texts.push_back(IsNegativeNumber(argument) ? std::string() : argument);
      m_pointers.push_back(m_texts.back().data());
    }
    m_pointers.push_back(nullptr);
  }

  /// argc and argv, the program's name first.
  int Argc() const { return static_cast<int>(m_pointers.size()) - 1; }
  char** Argv() { return m_pointers.data(); }
  /// The argument at `index` (1 for the first after the program's name) as written.
  const std::string& At(int index) const { return m_arguments[index - 1]; }
  /// What the user wrote for a text that getopt_long handed out: a whole argument, or the
  /// part of one after "=" or after a short option's letter.
  std::string Original(const char* text) const {
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
      if (text == m_texts[i].data()) return m_arguments[i];
    }
    return text;
  }

 private:
  const std::vector<std::string>& m_arguments;
  std::vector<std::string> m_texts;
  std::vector<char*> m_pointers;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  line.Controls.ResultFile = kDefaultResultFile;
  line.Controls.FilePrefix = kDefaultFilePrefix;
  GetoptArguments getopt(arguments);
  std::vector<std::string> operands;

  optind = 0;  // a fresh start, for every parse
  opterr = 0;
  for (;;) {
    const int element = optind == 0 ? 1 : optind;  // the argument that getopt_long reads
    const int code =
        getopt_long(getopt.Argc(), getopt.Argv(), kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    // Reading goes on after a mistake, which only the first names: --help and --version
    // answer whatever else the line holds.
    std::string error;
    const std::string value = optarg != nullptr ? getopt.Original(optarg) : std::string();
    if (code == '?' || code == ':') {
      error = Refusal(code, optopt, getopt.At(element));
    } else if (code == 1) {
      operands.push_back(value);
    } else {
      error = Apply(line, code, value);
    }
    if (line.Error.empty()) line.Error = std::move(error);
  }
  // Whatever follows "--".
  for (int i = optind; i < getopt.Argc(); ++i) operands.push_back(getopt.At(i));

  std::erase(operands, std::string());
  if (operands.size() > 2 && line.Error.empty()) {
    line.Error = "лишний аргумент " + Quoted(operands[2]);
  }
  if (!operands.empty()) line.Controls.StartDir = operands[0];
  if (operands.size() >= 2) line.Controls.MaxLevel = operands[1];
  return line;
}

}  // namespace kestrune
