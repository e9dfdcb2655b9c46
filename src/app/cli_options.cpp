#include "app/cli_options.h"

#include <getopt.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/cli_help.h"
#include "listing/glob.h"
#include "listing/start_values.h"
#include "platform/code_page.h"

namespace kestrune {
namespace {

// The options that choose what is listed, a block of --help of their own.
std::string SelectionUsage() {
  return std::string(
             "\n"
             "Выбор записей (по умолчанию выводится всё; папки, в которые программа не\n"
             "заходит, не открываются):\n"
             "  -I, --exclude=ШАБЛОН\n"
             "                     не выводить записи, имя которых подходит под ШАБЛОН,\n"
             "                     и не заходить в такие папки; можно повторять\n"
             "  -P, --include=ШАБЛОН\n"
             "                     выводить только файлы, имя которых подходит под один\n"
             "                     из ШАБЛОНОВ; папки выводятся как обычно; можно\n"
             "                     повторять\n"
             "                     ШАБЛОН: * - любые символы, ? - один символ, [...] и\n"
             "                     [!...] - символ из набора и не из него, \\ - символ\n"
             "                     как есть. ШАБЛОН с \"/\" сравнивается не с именем, а с\n"
             "                     путём записи от ПАПКИ (\"src/*.c\"); ** в нём - любое\n"
             "                     число папок (\"**/test/*\"); \"a|b\" - любой из двух, как\n"
             "                     у tree (\"\\|\" - сам символ \"|\")\n"
             "      --ignore-case  шаблоны -I и -P без учёта регистра букв\n"
             "      --prune        не выводить папку, ниже которой (в пределах УРОВНЯ)\n"
             "                     не выводится ни одного файла. Строка записи зависит\n"
             "                     от того, выводится ли что-то после неё, поэтому\n"
             "                     каждая папка прочитывается вглубь заранее, до первого\n"
             "                     выводимого файла: в памяти лишь по одной открытой\n"
             "                     папке на уровень, но часть дерева читается дважды\n"
             "      --gitignore    не выводить то, что git не показывает среди\n"
             "                     неотслеживаемых файлов: по файлам .gitignore от\n"
             "                     вершины репозитория вниз, $GIT_DIR/info/exclude и\n"
             "                     core.excludesFile пользователя (иначе\n"
             "                     $XDG_CONFIG_HOME/git/ignore); папку .git тоже; вне\n"
             "                     репозитория - по файлам .gitignore от ПАПКИ вниз\n") +
         kSystemHelp.Selection +
         "      --filelimit=N  папку, в которой больше N записей (после отбора),\n"
         "                     выводить, но не заходить в неё; записи такой папки\n"
         "                     читаются в память, до N штук\n";
}

}  // namespace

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
         "                     растёт с самой большой папкой\n"
         "  -j, --jobs=N       читать до N папок одновременно (десятичное число 1.." +
         std::to_string(kMaxJobs) + ",\n" + "                     по умолчанию " +
         std::to_string(kDefaultJobs) +
         "); 1 - по одной, без потоков. Потоки\n"
         "                     читают заранее папки, в которые программа войдёт\n"
         "                     следующими; список тот же\n"
         "  -h, --help         показать эту справку и выйти\n"
         "      --version      показать версию и выйти\n" +
         SelectionUsage() +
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
  kJobs = 'j',
  // Entry selection.
  kExclude = 'I',
  kInclude = 'P',
  kOneFileSystem = 'x',
  kFollow = 'l',
  kIgnoreCase = 512,
  kPrune,
  kGitIgnore,
  kNoHidden,
  kFileLimit,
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
    {"jobs", required_argument, nullptr, kJobs},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    // Entry selection.
    {"exclude", required_argument, nullptr, kExclude},
    {"include", required_argument, nullptr, kInclude},
    {"ignore-case", no_argument, nullptr, kIgnoreCase},
    {"prune", no_argument, nullptr, kPrune},
    {"gitignore", no_argument, nullptr, kGitIgnore},
    {"no-hidden", no_argument, nullptr, kNoHidden},
    {"one-file-system", no_argument, nullptr, kOneFileSystem},
    {"follow", no_argument, nullptr, kFollow},
    {"filelimit", required_argument, nullptr, kFileLimit},
    {nullptr, 0, nullptr, 0},
};

// "-": operands come back in their place among the options (code 1); ":": a missing value
// comes back as ":", and getopt_long prints nothing.
constexpr const char* kShortOptions = "-:ho:j:I:P:xl";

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

// The patterns of one -I or -P: "a|b" is either, as tree reads it; "\\|" is a "|" itself.
std::vector<std::string> Alternatives(const std::string& value) {
  std::vector<std::string> patterns(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      patterns.back() += value.substr(i++, 2);
    } else if (value[i] == '|') {
      patterns.emplace_back();
    } else {
      patterns.back() += value[i];
    }
  }
  return patterns;
}

// Applies the option of entry selection `code` with `value` to `filter`; what is wrong with
// it, or nothing.
std::string ApplySelection(EntryFilter& filter, int code, const std::string& value) {
  switch (code) {
    case kExclude:
    case kInclude:
      for (const std::string& pattern : Alternatives(value)) {
        if (!Glob::Parse(pattern)) {
          return "неверный шаблон " + Quoted(pattern) + ": скобка [ не закрыта или \\ в конце";
        }
        (code == kExclude ? filter.Exclude : filter.Include).push_back(pattern);
      }
      break;
    case kIgnoreCase:
      filter.IgnoreCase = true;
      break;
    case kPrune:
      filter.Prune = true;
      break;
    case kGitIgnore:
      filter.GitIgnore = true;
      break;
    case kNoHidden:
      filter.NoHidden = true;
      break;
    case kOneFileSystem:
      filter.OneFileSystem = true;
      break;
    case kFollow:
      filter.Follow = true;
      break;
    case kFileLimit: {
      std::uint64_t limit = 0;
      const bool digits = !value.empty() && value.size() <= 18 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      for (const char c : digits ? value : std::string()) limit = limit * 10 + (c - '0');
      if (!digits) {
        return "число записей --filelimit должно быть десятичным числом: " + Quoted(value);
      }
      filter.FileLimit = limit;
      break;
    }
  }
  return {};
}

// Applies the option `code` with `value` to `line`; what is wrong with it, or nothing.
std::string Apply(CommandLine& line, int code, const std::string& value) {
  ControlValues& controls = line.Controls;
  switch (code) {
    case kExclude:
    case kInclude:
    case kIgnoreCase:
    case kPrune:
    case kGitIgnore:
    case kNoHidden:
    case kOneFileSystem:
    case kFollow:
    case kFileLimit:
      return ApplySelection(controls.Filter, code, value);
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
  }
  return {};
}

// A negative depth such as "-1" is an operand, which getopt_long would take for options.
bool IsNegativeNumber(const std::string& argument) {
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
