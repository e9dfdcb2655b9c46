#include "app/cli_options.h"

#include <string_view>

#include "listing/parse_integer.h"

namespace kestrune {

const char* const kCliUsage =
    "Использование: kestrune-cli [ПАРАМЕТР]... [ПАПКА [УРОВЕНЬ]]\n"
    "Записывает дерево папок, начиная с ПАПКИ (по умолчанию текущей), в текстовый файл\n"
    "на УРОВЕНЬ вглубь (целое число 1..255, по умолчанию 255).\n"
    "\n"
    "  -o, --output=ФАЙЛ  файл результата (по умолчанию DirTree.txt);\n"
    "                     \"-\" или пустое имя: стандартный вывод\n"
    "      --flat         плоский список полных путей вместо дерева\n"
    "      --files-only   только для плоского списка: одни строки файлов, без заголовка\n"
    "      --no-files     выводить только папки\n"
    "      --prefix=ТЕКСТ текст перед именами файлов в дереве (по умолчанию \">\";\n"
    "                     может быть пустым)\n"
    "      --dirs-upper   имена папок заглавными буквами\n"
    "      --files-lower  имена файлов строчными буквами\n"
    "      --dos          строки записей в кодировке DOS 866 вместо Windows 1251\n"
    "  -j, --jobs=N       читать до N папок одновременно (1..64, по умолчанию 16);\n"
    "                     1 - читать папки по одной, без потоков\n"
    "  -h, --help         показать эту справку и выйти\n"
    "      --version      показать версию и выйти\n"
    "\n"
    "Строки файла оканчиваются на CR LF. Первое нажатие Ctrl+C прерывает построение:\n"
    "в новые папки программа не заходит, но дописывает записи уже открытых папок.\n"
    "\n"
    "Коды выхода: 0 - список записан; 1 - ошибка записи; 2 - неверный вызов, уровень\n"
    "погружения или файл результата, который не открывается на запись;\n"
    "130 - построение прервано по Ctrl+C.\n";

namespace {

constexpr int kMaxJobs = 64;

enum class Takes { Nothing, Value };

struct LongOption {
  std::string_view name;
  Takes takes;
};

constexpr LongOption kLongOptions[] = {
    {"output", Takes::Value},        {"flat", Takes::Nothing}, {"files-only", Takes::Nothing},
    {"no-files", Takes::Nothing},    {"prefix", Takes::Value}, {"dirs-upper", Takes::Nothing},
    {"files-lower", Takes::Nothing}, {"dos", Takes::Nothing},  {"help", Takes::Nothing},
    {"version", Takes::Nothing},     {"jobs", Takes::Value},
};

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

void Apply(CommandLine& line, std::string_view name, const std::string& value) {
  ControlValues& controls = line.Controls;
  if (name == "output") {
    controls.ResultFile = value == "-" ? std::string() : value;
  } else if (name == "flat") {
    controls.ResultFlat = true;
    controls.ResultTree = false;
  } else if (name == "files-only") {
    controls.FilesOnly = true;
  } else if (name == "no-files") {
    controls.FileNames = false;
  } else if (name == "prefix") {
    controls.FilePrefix = value;
  } else if (name == "dirs-upper") {
    controls.DirsUpper = true;
  } else if (name == "files-lower") {
    controls.FilesLower = true;
  } else if (name == "dos") {
    controls.Dos = true;
  } else if (name == "help") {
    line.ShowHelp = true;
  } else if (name == "version") {
    line.ShowVersion = true;
  } else if (name == "jobs") {
    const std::optional<std::int32_t> jobs = ParseInteger(value);
    if (!jobs || *jobs < 1 || *jobs > kMaxJobs) {
      line.Error = "число одновременно читаемых папок должно быть целым числом в интервале 1..64: " +
                   Quoted(value);
    } else {
      line.Jobs = static_cast<unsigned>(*jobs);
    }
  }
}

// Options are "--name" or "-" and a letter; anything else, "-" alone or a negative depth
// such as "-1" among them, is an operand.
bool LooksLikeOption(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-') return false;
  const char next = argument[1];
  return next == '-' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

const LongOption* FindLong(std::string_view name) {
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  line.Controls.ResultFile = "DirTree.txt";
  line.Controls.FilePrefix = ">";
  std::vector<std::string> operands;
  bool optionsEnded = false;

  for (std::size_t i = 0; i < arguments.size() && line.Error.empty(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasNext = i + 1 < arguments.size();
    if (optionsEnded || !LooksLikeOption(argument)) {
      if (!argument.empty()) operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      const std::string_view body = std::string_view(argument).substr(2);
      const std::size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      const LongOption* option = FindLong(name);
      if (option == nullptr) {
        line.Error = "неизвестный параметр " + Quoted(argument);
      } else if (option->takes == Takes::Nothing && equals != std::string_view::npos) {
        line.Error = "параметр " + Quoted("--" + std::string(name)) + " не принимает значения";
      } else if (option->takes == Takes::Value && equals == std::string_view::npos && !hasNext) {
        line.Error = "параметру " + Quoted(argument) + " нужно значение";
      } else if (option->takes == Takes::Value) {
        Apply(line, name,
              equals != std::string_view::npos ? std::string(body.substr(equals + 1))
                                               : arguments[++i]);
      } else {
        Apply(line, name, {});
      }
    } else if (argument == "-h") {
      line.ShowHelp = true;
    } else if (argument[1] == 'o' || argument[1] == 'j') {
      const char* name = argument[1] == 'o' ? "output" : "jobs";
      if (argument.size() > 2) {
        Apply(line, name, argument.substr(2));
      } else if (hasNext) {
        Apply(line, name, arguments[++i]);
      } else {
        line.Error = "параметру " + Quoted(argument) + " нужно значение";
      }
    } else {
      line.Error = "неизвестный параметр " + Quoted(argument);
    }
  }

  if (line.Error.empty() && operands.size() > 2) {
    line.Error = "лишний аргумент " + Quoted(operands[2]);
  }
  if (!operands.empty()) line.Controls.StartDir = operands[0];
  if (operands.size() >= 2) line.Controls.MaxLevel = operands[1];
  return line;
}

}  // namespace kestrune
