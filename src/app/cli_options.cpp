#include "app/cli_options.h"

#include <string_view>

#include "listing/start_values.h"

namespace kestrune {

std::string CliUsage() {
  const std::string deepest = std::to_string(kDeepestLevel);
  const std::string depth = std::to_string(kDefaultMaxLevel);
  const std::string resultFile = kDefaultResultFile;
  const std::string prefix = kDefaultFilePrefix;
  return "Использование: kestrune-cli [ПАРАМЕТР]... [ПАПКА [УРОВЕНЬ]]\n"
         "Записывает дерево папок, начиная с ПАПКИ (по умолчанию текущей), в текстовый файл\n"
         "на УРОВЕНЬ вглубь (целое число 1.." +
         deepest + ", по умолчанию " + depth +
         ").\n"
         "\n"
         "  -o, --output=ФАЙЛ  файл результата (по умолчанию " +
         resultFile +
         ");\n"
         "                     \"-\" или пустое имя: стандартный вывод\n"
         "      --flat         плоский список полных путей вместо дерева\n"
         "      --files-only   только для плоского списка: одни строки файлов, без заголовка\n"
         "      --no-files     выводить только папки\n"
         "      --prefix=ТЕКСТ текст перед именами файлов в дереве (по умолчанию \"" +
         prefix +
         "\";\n"
         "                     может быть пустым)\n"
         "      --dirs-upper   имена папок заглавными буквами\n"
         "      --files-lower  имена файлов строчными буквами\n"
         "      --dos          строки записей в кодировке DOS 866 вместо Windows 1251\n"
         "  -h, --help         показать эту справку и выйти\n"
         "      --version      показать версию и выйти\n"
         "\n"
         "Строки файла оканчиваются на CR LF. Первое нажатие Ctrl+C прерывает построение:\n"
         "в новые папки программа не заходит, но дописывает записи уже открытых папок.\n"
         "\n"
         "Коды выхода: 0 - список записан; 1 - ошибка записи; 2 - неверный вызов, уровень\n"
         "погружения или файл результата, который не открывается на запись;\n"
         "130 - построение прервано по Ctrl+C.\n";
}

namespace {

enum class Takes { Nothing, Value };

struct LongOption {
  std::string_view name;
  Takes takes;
};

constexpr LongOption kLongOptions[] = {
    {"output", Takes::Value},        {"flat", Takes::Nothing}, {"files-only", Takes::Nothing},
    {"no-files", Takes::Nothing},    {"prefix", Takes::Value}, {"dirs-upper", Takes::Nothing},
    {"files-lower", Takes::Nothing}, {"dos", Takes::Nothing},  {"help", Takes::Nothing},
    {"version", Takes::Nothing},
};

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

void Apply(CommandLine& line, std::string_view name, const std::string& value) {
  ControlValues& controls = line.Controls;
  if (name == "output") {
    controls.ResultFile = value == "-" ? std::string() : value;
  } else if (name == "flat") {
    controls.View = ResultView::Flat;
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
  line.Controls.ResultFile = kDefaultResultFile;
  line.Controls.FilePrefix = kDefaultFilePrefix;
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
    } else if (argument[1] == 'o') {
      if (argument.size() > 2) {
        Apply(line, "output", argument.substr(2));
      } else if (hasNext) {
        Apply(line, "output", arguments[++i]);
      } else {
        line.Error = "параметру \"-o\" нужно значение";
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
