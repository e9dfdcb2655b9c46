// The real kestrune-cli: exit status, messages and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "app/cli_options.h"
#include "platform/code_page.h"
#include "test_support.h"
#include "version.h"

extern char** environ;

namespace kestrune {
namespace {

using test::CrLfLines;
using test::ReadFile;
using test::RunCli;
using test::TempDir;

class CliTest : public testing::Test {
 protected:
  CliTest() { m_dir.MakeFile("top/sub/File.TXT"); }
  TempDir m_dir;
};

TEST_F(CliTest, WritesTheDefaultResultFileInTheCurrentFolder) {
  const test::ProgramResult result = RunCli({}, m_dir / "top");
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(ReadFile(m_dir / "top/DirTree.txt"),
            CrLfLines({m_dir / "top/", "|---sub", "|   `--->File.TXT", "`--->DirTree.txt"}));
}

TEST_F(CliTest, OptionsReachTheListing) {
  const test::ProgramResult result =
      RunCli({"-o", "-", "--flat", "--files-only", "--files-lower", "", "top", "2"}, m_dir.Path());
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Out, CrLfLines({"top/sub/file.txt"}));

  const test::ProgramResult tree =
      RunCli({"--output=", "--prefix=", "--dirs-upper", "--", "top"}, m_dir.Path());
  EXPECT_EQ(tree.Out, CrLfLines({"TOP/", "`---SUB", "    `---File.TXT"}));
}

TEST_F(CliTest, ExitStatusAndMessages) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* err;  // what standard error starts with
  };
  const Case cases[] = {
      {{"top", "0"}, 2, "kestrune-cli: the depth must be an integer from 1 to 255\n"},
      {{"top", "abc"}, 2, "kestrune-cli: the depth must be"},
      {{"top", "-1"}, 2, "kestrune-cli: the depth must be"},  // a depth, not an option
      // The file or folder named, and the reason.
      {{"-o", "no/such/dir/x", "top"},
       2,
       "kestrune-cli: no/such/dir/x: No such file or directory\n"},
      {{"-o", "/dev/full", "top"},
       1,
       "kestrune-cli: /dev/full: write error: No space left on device\n"},
      {{"--bogus"}, 2, "kestrune-cli: unrecognized option \"--bogus\""},
      {{"-o"}, 2, "kestrune-cli: option \"-o\" requires an argument"},
      {{"--flat=yes"}, 2, "kestrune-cli: option \"--flat\" doesn't allow an argument"},
      {{"top", "3", "extra"}, 2, "kestrune-cli: extra operand \"extra\""},
      // An argument in a message keeps to the text rules of a listing.
      {{"top", "3", "x\033[2J\ny"}, 2, "kestrune-cli: extra operand \"x?[2J?y\"\n"},
  };
  for (const Case& c : cases) {
    const test::ProgramResult result = RunCli(c.arguments, m_dir.Path());
    EXPECT_EQ(result.ExitStatus, c.status) << testing::PrintToString(c.arguments);
    EXPECT_EQ(result.Err.substr(0, std::string(c.err).size()), c.err)
        << testing::PrintToString(c.arguments);
  }
  EXPECT_FALSE(test::FileExists(m_dir / "DirTree.txt"));
}

// A start folder that can't be opened would look like an empty one: refused before the
// result file is touched.
TEST_F(CliTest, StartFolderThatCannotBeOpenedIsRefused) {
  m_dir.MakeFile("a-file");
  const std::string existing = m_dir.MakeFile("result.txt", "keep me");
  struct Case {
    std::string start;
    const char* err;
  };
  const Case cases[] = {
      {"no-such-folder", "kestrune-cli: no-such-folder: No such file or directory\n"},
      {"a-file", "kestrune-cli: a-file: Not a directory\n"},
      {"top/sub/File.TXT/", "kestrune-cli: top/sub/File.TXT/: Not a directory\n"},
      {"gone\033]0;x\a\nfake", "kestrune-cli: gone?]0;x??fake: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    for (const std::string& output : {std::string("-"), existing}) {
      SCOPED_TRACE(c.start + " to " + output);
      const test::ProgramResult result = RunCli({"-o", output, c.start}, m_dir.Path());
      EXPECT_EQ(result.ExitStatus, 2);
      EXPECT_EQ(result.Err, c.err);
      EXPECT_EQ(result.Out, "");
    }
  }
  EXPECT_EQ(ReadFile(existing), "keep me");
  const test::ProgramResult defaultFile = RunCli({"no-such-folder"}, m_dir.Path());
  EXPECT_EQ(defaultFile.ExitStatus, 2);
  EXPECT_FALSE(test::FileExists(m_dir / "DirTree.txt"));
}

// The help of the Linux program speaks of what a Linux user knows, and says what a
// terminal gets.
TEST_F(CliTest, HelpSpeaksOfLinuxAndOfTheTerminal) {
  const std::string help = RunCli({"--help"}).Out;
  for (const char* words :
       {"as ls\n                     sorts them, by the rules of the language (LC_COLLATE)",
        "(as on SIGPIPE)", "usual on Linux",
        "To a terminal the listing goes out for reading: in UTF-8 ending in LF"}) {
    EXPECT_NE(help.find(words), std::string::npos) << words;
  }
}

// --version answers whatever else the line holds, and --help all but --version.
TEST_F(CliTest, VersionAndHelpWinOverTheRestOfTheLine) {
  const std::string version = "kestrune-cli " KESTRUNE_VERSION "\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"--bogus", "--version"}, version},
      {{"--dos", "--utf8", "--vers"}, version},
      {{"-j", "0x40", "a", "b", "c", "--version"}, version},
      {{"--help", "--version"}, version},
      {{"--version", "--help"}, version},
      {{"top", "0", "--flat=yes", "--help"}, CliUsage()},
  };
  for (const Case& c : cases) {
    const test::ProgramResult result = RunCli(c.arguments, m_dir.Path());
    EXPECT_EQ(result.ExitStatus, 0) << testing::PrintToString(c.arguments);
    EXPECT_EQ(result.Out, c.out) << testing::PrintToString(c.arguments);
    EXPECT_EQ(result.Err, "") << testing::PrintToString(c.arguments);
  }
  EXPECT_FALSE(test::FileExists(m_dir / "DirTree.txt"));
}

// Names with Cyrillic and Latin letters, Ё and ё, characters that Windows-1251 lacks (日本,
// Ñ), a byte that is not UTF-8 and a control character; one folder in each folder, so the
// order is known.
TEST_F(CliTest, Utf8AndLfLinesByteForByte) {
  m_dir.MakeFile("Дом/Ёжик Hedgehog 日本\xFF/ёлка\tÑ.TXT");
  struct Case {
    std::vector<std::string> options;
    std::string listing;
  };
  const Case cases[] = {
      // Every line in UTF-8, names as they are; "?" for the stray byte and the tab.
      {{"--utf8"}, "Дом/\r\n`---Ёжик Hedgehog 日本?\r\n    `--->ёлка?Ñ.TXT\r\n"},
      {{"--utf8", "--flat"},
       "Дом/\r\nДом/Ёжик Hedgehog 日本?\r\nДом/Ёжик Hedgehog 日本?/ёлка?Ñ.TXT\r\n"},
      // The case changes only for the letters that Windows-1251 has, so Ñ stays.
      {{"--utf8", "--dirs-upper", "--files-lower"},
       "ДОМ/\r\n`---ЁЖИК HEDGEHOG 日本?\r\n    `--->ёлка?Ñ.txt\r\n"},
      {{"--utf8", "--flat", "--dirs-upper", "--files-lower"},
       "ДОМ/\r\nДОМ/ЁЖИК HEDGEHOG 日本?\r\nДОМ/ЁЖИК HEDGEHOG 日本?/ёлка?Ñ.txt\r\n"},
      // The prefix takes the file names' case.
      {{"--utf8", "--files-lower", "--prefix=Ф: "},
       "Дом/\r\n`---Ёжик Hedgehog 日本?\r\n    `---ф: ёлка?Ñ.txt\r\n"},
      // LF alone, in UTF-8 and in both 8-bit code pages (whose header is in Windows-1251).
      {{"--utf8", "--lf", "--flat", "--files-only"}, "Дом/Ёжик Hedgehog 日本?/ёлка?Ñ.TXT\n"},
      {{"--lf"},
       "\xC4\xEE\xEC/\n`---\xA8\xE6\xE8\xEA Hedgehog ???\n    `--->\xB8\xEB\xEA\xE0??.TXT\n"},
      {{"--lf", "--dos", "--flat", "--dirs-upper"},
       "\xC4\xCE\xCC/\n\x84\x8E\x8C/\xF0\x86\x88\x8A HEDGEHOG ???\n"
       "\x84\x8E\x8C/\xF0\x86\x88\x8A HEDGEHOG ???"
       "/\xF1\xAB\xAA\xA0??.TXT\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"-o", "-"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("Дом");
    const test::ProgramResult result = RunCli(arguments, m_dir.Path());
    EXPECT_EQ(result.ExitStatus, 0) << testing::PrintToString(c.options) << result.Err;
    EXPECT_EQ(result.Out, c.listing) << testing::PrintToString(c.options);
  }
}

TEST_F(CliTest, DosAndUtf8TogetherAreAUsageError) {
  for (const auto& options : {std::vector<std::string>{"--dos", "--utf8"},
                              std::vector<std::string>{"--utf8", "-o", "-", "--dos"}}) {
    const test::ProgramResult result = RunCli(options, m_dir.Path());
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_EQ(result.Err,
              "kestrune-cli: options \"--dos\" and \"--utf8\" are mutually exclusive\n"
              "Try 'kestrune-cli --help' for more information.\n");
    EXPECT_EQ(result.Out, "");
  }
  EXPECT_FALSE(test::FileExists(m_dir / "DirTree.txt"));
}

// Starts kestrune-cli with the given standard output and standard error (-1: /dev/null);
// returns its process id.
pid_t SpawnCli(const std::vector<std::string>& arguments, int out, int err = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err < 0) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, err, 2);
  }
  std::vector<char*> argv = {const_cast<char*>(KESTRUNE_CLI_PATH)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, KESTRUNE_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status; a death by a signal gives -1, so it is never taken for an exit.
int ExitStatusOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs kestrune-cli with standard error on a new terminal, and standard output on the same
// terminal or on /dev/null; returns everything the terminal showed, byte for byte (the
// terminal turns no LF into CR LF).
std::string RunOnTerminal(const std::vector<std::string>& arguments, bool outputOnTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios mode{};
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  const int devNull = open("/dev/null", O_WRONLY);
  const pid_t pid = SpawnCli(arguments, outputOnTerminal ? terminal : devNull, terminal);
  close(terminal);
  close(devNull);
  // Read while the program runs, until the terminal's last writer has gone (EIO).
  std::string shown;
  char block[4096];
  for (ssize_t n; (n = read(master, block, sizeof block)) > 0;) shown.append(block, n);
  close(master);
  waitpid(pid, nullptr, 0);
  return shown;
}

// The language of the messages, chosen as GNU programs choose theirs, with locales made for
// the test in a folder of its own (LOCPATH): nothing of the machine's is needed or changed.
class CliLanguageTest : public CliTest {
 protected:
  static void SetUpTestSuite() {
    s_locales = new TempDir;
    for (const char* locale : {"ru_RU", "en_US"}) {
      const std::string command = std::string("localedef -i ") + locale + " -f UTF-8 '" +
                                  (*s_locales / locale) + ".UTF-8' >/dev/null 2>&1";
      // localedef says 1 for warnings about parts of a locale that no program here reads.
      const int status = std::system(command.c_str());
      if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) s_made = false;
    }
  }
  static void TearDownTestSuite() {
    delete s_locales;
    s_locales = nullptr;
  }
  void SetUp() override {
    if (!s_made) GTEST_SKIP() << "localedef could not make the test's locales";
    m_saved = {{"LANGUAGE"}, {"LC_ALL"}, {"LC_MESSAGES"}, {"LANG"}, {"LOCPATH"}};
    for (Variable& variable : m_saved) {
      const char* value = std::getenv(variable.Name);
      variable.Value = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  void TearDown() override {
    for (const Variable& variable : m_saved) {
      if (variable.Value) {
        setenv(variable.Name, variable.Value->c_str(), 1);
      } else {
        unsetenv(variable.Name);
      }
    }
  }

  // Sets the language variables to `assignments` ("NAME=value"), the others unset, with
  // the test's locales.
  static void Choose(const std::vector<std::string>& assignments) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    setenv("LOCPATH", s_locales->Path().c_str(), 1);
    for (const std::string& assignment : assignments) {
      const std::size_t equals = assignment.find('=');
      setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
    }
  }

  struct Variable {
    const char* Name;
    std::optional<std::string> Value = {};
  };
  std::vector<Variable> m_saved;
  static inline TempDir* s_locales = nullptr;
  static inline bool s_made = true;
};

TEST_F(CliLanguageTest, ChosenAsGnuProgramsChooseIt) {
  const std::string english =
      "kestrune-cli: unrecognized option \"--bogus\"\n"
      "Try 'kestrune-cli --help' for more information.\n";
  const std::string russian =
      "kestrune-cli: неизвестный параметр \"--bogus\"\n"
      "Подробнее: kestrune-cli --help\n";
  struct Case {
    std::vector<std::string> variables;
    bool russian;
  };
  const Case cases[] = {
      {{}, false},
      {{"LANG=C"}, false},
      {{"LANG=POSIX"}, false},
      {{"LANG=C.UTF-8"}, false},
      {{"LANG=en_US.UTF-8"}, false},
      {{"LANG=ru_RU.UTF-8"}, true},
      // LANGUAGE, a list, comes first...
      {{"LANG=en_US.UTF-8", "LANGUAGE=ru:en"}, true},
      {{"LANG=en_US.UTF-8", "LANGUAGE=ru_RU"}, true},
      {{"LANG=ru_RU.UTF-8", "LANGUAGE=en"}, false},
      // ... down to the first language that has a catalogue; one without is English.
      {{"LANG=en_US.UTF-8", "LANGUAGE=de:ru"}, true},
      {{"LANG=ru_RU.UTF-8", "LANGUAGE=de"}, false},
      // ... but the C locale is English whatever LANGUAGE says, as in GNU programs.
      {{"LANG=C", "LANGUAGE=ru"}, false},
      {{"LANGUAGE=ru"}, false},
      // Then LC_ALL, LC_MESSAGES and LANG.
      {{"LC_ALL=ru_RU.UTF-8", "LANG=en_US.UTF-8"}, true},
      {{"LC_ALL=C", "LC_MESSAGES=ru_RU.UTF-8", "LANG=ru_RU.UTF-8"}, false},
      {{"LC_MESSAGES=ru_RU.UTF-8", "LANG=C"}, true},
      {{"LC_MESSAGES=en_US.UTF-8", "LANG=ru_RU.UTF-8"}, false},
      // A locale that this system lacks is the C locale.
      {{"LANG=de_DE.UTF-8"}, false},
      {{"LANG=xx_YY.UTF-8", "LANGUAGE=ru"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.variables));
    Choose(c.variables);
    const test::ProgramResult result = RunCli({"--bogus"});
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_EQ(result.Err, c.russian ? russian : english);
  }
}

// Every message that the program can be brought to write from outside, in both languages.
TEST_F(CliLanguageTest, EveryMessageInBothLanguages) {
  m_dir.MakeFile("a-file");
  m_dir.MakeDir("repo/.git");
  m_dir.MakeDir("repo/.gitignore");  // a folder: it can't be read as a file
  m_dir.MakeDir("loop");
  m_dir.MakeLink("loop/self", ".");
  struct Case {
    std::vector<std::string> arguments;
    const char* english;
    const char* russian;
    bool usage = false;  // a mistake of the command line, which ends with where to read more
  };
  const Case cases[] = {
      {{"--bogus"},
       "kestrune-cli: unrecognized option \"--bogus\"\n",
       "kestrune-cli: неизвестный параметр \"--bogus\"\n",
       true},
      {{"-q"},
       "kestrune-cli: unrecognized option \"-q\"\n",
       "kestrune-cli: неизвестный параметр \"-q\"\n",
       true},
      {{"-o"},
       "kestrune-cli: option \"-o\" requires an argument\n",
       "kestrune-cli: параметру \"-o\" нужно значение\n",
       true},
      {{"--flat=yes"},
       "kestrune-cli: option \"--flat\" doesn't allow an argument\n",
       "kestrune-cli: параметр \"--flat\" не принимает значения\n",
       true},
      {{"--f"},
       "kestrune-cli: option \"--f\" is ambiguous (--flat, --files-only, --files-lower, "
       "--format, --follow, --filelimit, --filesfirst)\n",
       "kestrune-cli: неоднозначный параметр \"--f\" (--flat, --files-only, --files-lower, "
       "--format, --follow, --filelimit, --filesfirst)\n",
       true},
      {{"-I", "[abc", "top"},
       "kestrune-cli: invalid pattern \"[abc\": a bracket [ left open or a \\ at its end\n",
       "kestrune-cli: неверный шаблон \"[abc\": скобка [ не закрыта или \\ в конце\n",
       true},
      {{"--filelimit=1k"},
       "kestrune-cli: the number of entries of --filelimit must be a decimal number: \"1k\"\n",
       "kestrune-cli: число записей --filelimit должно быть десятичным числом: \"1k\"\n",
       true},
      {{"-o", "-", "--gitignore", "repo"},
       "kestrune-cli: repo/.gitignore: not read, its rules are not applied: Is a directory\n",
       "kestrune-cli: repo/.gitignore: файл правил не прочитан, его правила не применены: "
       "это папка\n"},
      {{"-o", "-", "--follow", "loop"},
       "kestrune-cli: loop/self/: a link to a folder on its own path (a cycle): not entered\n",
       "kestrune-cli: loop/self/: ссылка ведёт в папку на собственном пути (цикл): в неё "
       "программа не заходит\n"},
      {{"top", "3", "extra"},
       "kestrune-cli: extra operand \"extra\"\n",
       "kestrune-cli: лишний аргумент \"extra\"\n",
       true},
      {{"--dos", "--utf8"},
       "kestrune-cli: options \"--dos\" and \"--utf8\" are mutually exclusive\n",
       "kestrune-cli: параметры \"--dos\" и \"--utf8\" несовместимы\n",
       true},
      {{"--sort=random"},
       "kestrune-cli: invalid order \"random\": use name, version, size, mtime, extension or "
       "none\n",
       "kestrune-cli: неизвестный порядок \"random\": возможны name, version, size, mtime, "
       "extension и none\n",
       true},
      {{"--human", "--si"},
       "kestrune-cli: options \"--human\" and \"--si\" are mutually exclusive\n",
       "kestrune-cli: параметры \"--human\" и \"--si\" несовместимы\n",
       true},
      {{"--dirsfirst", "--filesfirst"},
       "kestrune-cli: options \"--dirsfirst\" and \"--filesfirst\" are mutually exclusive\n",
       "kestrune-cli: параметры \"--dirsfirst\" и \"--filesfirst\" несовместимы\n",
       true},
      // What a line tells.
      {{"--style=fancy"},
       "kestrune-cli: unknown style \"fancy\": classic, ascii, unicode or windows\n",
       "kestrune-cli: неизвестный вид линий \"fancy\": возможны classic, ascii, unicode и "
       "windows\n",
       true},
      {{"--format=yaml"},
       "kestrune-cli: unknown form \"yaml\": text, json, csv, html or xml\n",
       "kestrune-cli: неизвестная форма \"yaml\": возможны text, json, csv, html и xml\n",
       true},
      {{"--color=sometimes"},
       "kestrune-cli: unknown colour choice \"sometimes\": auto, always or never\n",
       "kestrune-cli: неизвестное значение \"sometimes\": возможны auto, always и never\n",
       true},
      {{"-0"},
       "kestrune-cli: option \"-0\" is for the flat list only (--flat)\n",
       "kestrune-cli: параметр \"-0\" - только для плоского списка (--flat)\n",
       true},
      {{"-0", "--flat", "--dos"},
       "kestrune-cli: options \"-0\" and \"--dos\" are mutually exclusive: NUL-ended lines are "
       "UTF-8\n",
       "kestrune-cli: параметры \"-0\" и \"--dos\" несовместимы: строки с NUL - в UTF-8\n",
       true},
      {{"--base=http://x"},
       "kestrune-cli: option \"--base\" is for --format=html only\n",
       "kestrune-cli: параметр \"--base\" - только для --format=html\n",
       true},
      {{"--format=json", "--flat"},
       "kestrune-cli: option \"--flat\" does not apply to --format=json\n",
       "kestrune-cli: параметр \"--flat\" не применим к --format=json\n",
       true},
      {{"--style=unicode", "-o", "x.txt"},
       "kestrune-cli: Windows 1251 has no characters for the lines of --style=unicode: give "
       "--utf8 or --dos\n",
       "kestrune-cli: в кодировке Windows 1251 нет символов линий --style=unicode: укажите "
       "--utf8 или --dos\n",
       true},
      {{"-j", "0"},
       "kestrune-cli: the number of folders read at once must be a decimal number from 1 to "
       "64: \"0\"\n",
       "kestrune-cli: число папок, читаемых одновременно, должно быть десятичным числом от 1 "
       "до 64: \"0\"\n",
       true},
      {{"top", "0"},
       "kestrune-cli: the depth must be an integer from 1 to 255\n",
       "kestrune-cli: Уровень погружения в дерево должен быть целым числом в интервале "
       "1..255!\n"},
      {{"no-such-folder"},
       "kestrune-cli: no-such-folder: No such file or directory\n",
       "kestrune-cli: no-such-folder: нет такого файла или папки\n"},
      {{"a-file"},
       "kestrune-cli: a-file: Not a directory\n",
       "kestrune-cli: a-file: не является папкой\n"},
      {{"-o", "no/such/dir/x", "top"},
       "kestrune-cli: no/such/dir/x: No such file or directory\n",
       "kestrune-cli: no/such/dir/x: нет такого файла или папки\n"},
      {{"-o", "/dev/full", "top"},
       "kestrune-cli: /dev/full: write error: No space left on device\n",
       "kestrune-cli: /dev/full: ошибка записи: нет места на устройстве\n"},
      // Held back in a temporary file, which reaches the device at the end.
      {{"--du", "-o", "/dev/full", "top"},
       "kestrune-cli: /dev/full: write error: No space left on device\n",
       "kestrune-cli: /dev/full: ошибка записи: нет места на устройстве\n"},
  };
  for (const bool russian : {false, true}) {
    Choose({russian ? "LANG=ru_RU.UTF-8" : "LANG=en_US.UTF-8"});
    const std::string readMore = russian ? "Подробнее: kestrune-cli --help\n"
                                         : "Try 'kestrune-cli --help' for more information.\n";
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.arguments) + (russian ? " in Russian" : ""));
      const test::ProgramResult result = RunCli(c.arguments, m_dir.Path());
      EXPECT_EQ(result.Err, (russian ? c.russian : c.english) + (c.usage ? readMore : ""));
    }
  }
}

// --help in both languages, each line whole on a terminal of 80 columns, and the live
// count on a terminal.
TEST_F(CliLanguageTest, HelpAndLiveCountInBothLanguages) {
  for (int i = 0; i < 1100; ++i) m_dir.MakeFile("many/file" + std::to_string(i));
  struct Case {
    const char* locale;
    std::vector<std::string> words;  // in this order
    const char* count;
  };
  const Case cases[] = {
      {"en_US.UTF-8",
       {"Usage: kestrune-cli [OPTION]... [FOLDER [DEPTH]]\n", "  -o, --output=FILE  ",
        "(LC_COLLATE)", "Exit status:\n", "  141  the reader of standard output closed the pipe"},
       "Lines written: "},
      {"ru_RU.UTF-8",
       {"Использование: kestrune-cli [ПАРАМЕТР]... [ПАПКА [УРОВЕНЬ]]\n", "  -o, --output=ФАЙЛ  ",
        "(LC_COLLATE)", "Коды выхода:\n", "  141  читатель стандартного вывода закрыл канал"},
       "Записано строк: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Choose({std::string("LANG=") + c.locale});
    const std::string help = RunCli({"--help"}).Out;
    std::size_t at = 0;
    for (const std::string& words : c.words) {
      at = help.find(words, at);
      EXPECT_NE(at, std::string::npos) << words;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      std::size_t characters = 0;
      for (const char byte : line) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
      EXPECT_LE(characters, 80u) << line;
    }
    const std::string shown =
        RunOnTerminal({"-o", m_dir / "result.txt", "--flat", m_dir / "many"}, false);
    EXPECT_NE(shown.find(c.count), std::string::npos) << shown;
  }
}

TEST_F(CliTest, LiveCountOnlyWhenTheListingIsNotOnTheTerminal) {
  // More than a thousand entries: the count is drawn after the first thousand.
  for (int i = 0; i < 1100; ++i) m_dir.MakeFile("many/file" + std::to_string(i));
  const std::string resultFile = m_dir / "result.txt";
  struct Case {
    std::string output;  // -o
    bool outputOnTerminal;
    bool listingShown;  // the listing is on the terminal
    bool counted;
  };
  const Case cases[] = {
      {"-", true, true, false},            // the listing on the terminal
      {"/dev/stdout", true, true, false},  // the same by its name
      {"-", false, false, true},           // standard output elsewhere
      {resultFile, true, false, true},     // a result file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + (c.outputOnTerminal ? ", standard output on the terminal" : ""));
    const std::string shown =
        RunOnTerminal({"-o", c.output, "--flat", m_dir / "many"}, c.outputOnTerminal);
    EXPECT_EQ(shown.find("Lines written") != std::string::npos, c.counted);
    EXPECT_EQ(shown.find("/many/file") != std::string::npos, c.listingShown);
  }
}

TEST_F(CliTest, ListingOnATerminalIsUtf8WithLfWhateverTheChosenBytes) {
  const std::string top = m_dir.MakeDir("terminal");
  m_dir.MakeFile("terminal/\xD0\xB0-\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB");  // "а-файл"
  const std::string header = top + "/";
  const std::string line = header + "\xD0\xB0-\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB";
  const std::vector<std::vector<std::string>> choices = {{}, {"--dos"}, {"--utf8"}, {"--lf"}};
  for (const std::vector<std::string>& choice : choices) {
    std::vector<std::string> arguments = choice;
    for (const char* argument : {"--flat", "-o", "-"}) arguments.push_back(argument);
    arguments.push_back(top);
    EXPECT_EQ(RunOnTerminal(arguments, true), header + "\n" + line + "\n") << arguments[0];
    // The terminal by its name is a terminal too.
    arguments[arguments.size() - 2] = "/dev/stdout";
    EXPECT_EQ(RunOnTerminal(arguments, true), header + "\n" + line + "\n") << arguments[0];
  }
  // A file or a pipe gets the chosen bytes, exactly: Windows-1251 and CR LF by default.
  EXPECT_EQ(RunCli({"--flat", "-o", "-", top}).Out,
            CrLfLines({NativeToText(header), NativeToText(line)}));
}

// --du on a terminal: the listing, held back in a temporary file, comes whole at the end,
// as text the terminal shows, the same as a file gets with --utf8 --lf; 4,000 Cyrillic
// names make it several of the buffer's blocks, each cut anywhere in a character.
TEST_F(CliTest, FolderTotalsOnATerminal) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < 4000; ++i) {
    bytes += i % 7;
    m_dir.MakeFile(
        "totals/\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB-" +
            std::to_string(i),
        std::string(i % 7, 'x'));
  }
  const std::vector<std::string> arguments = {"--du", "--report", "--sort=name",   "--color=never",
                                              "-o",   "-",        m_dir / "totals"};
  std::vector<std::string> inFile = arguments;
  inFile.insert(inFile.begin(), {"--utf8", "--lf"});
  const test::ProgramResult file = RunCli(inFile);
  ASSERT_EQ(file.ExitStatus, 0);
  ASSERT_GT(file.Out.size(), 2u * 64 * 1024);
  EXPECT_TRUE(file.Out.ends_with("\n1 folder, 4000 files, " + std::to_string(bytes) + " bytes\n"))
      << file.Out.substr(0, 300);
  EXPECT_EQ(RunOnTerminal(arguments, true), file.Out);
}

// 100 folders of 30 files with long names: a listing of about 300 KB, which a pipe and the
// program's buffer can't hold, so the program waits for its reader.
void MakeWideTree(const TempDir& dir) {
  const std::string name(90, 'n');
  for (int folder = 0; folder < 100; ++folder) {
    for (int file = 0; file < 30; ++file) {
      dir.MakeFile("wide/d" + std::to_string(folder) + "/" + name + std::to_string(file));
    }
  }
}

// Runs kestrune-cli with standard output on `out`, which `read` then reads from `in` (and
// closes when it likes); returns the exit status (-1 for a death by a signal) and what
// came on standard error.
std::pair<int, std::string> RunWithOutput(const TempDir& dir,
                                          const std::vector<std::string>& arguments, int out,
                                          int in, const std::function<void(int)>& read) {
  const std::string errPath = dir / "err.txt";
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = SpawnCli(arguments, out, err);
  close(out);
  close(err);
  read(in);
  const int status = ExitStatusOf(pid);
  return {status, ReadFile(errPath)};
}

// Reads a file descriptor to its end, then closes it.
std::string ReadToEnd(int fd) {
  std::string text;
  char block[65536];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, n);
  close(fd);
  return text;
}

// Like other filters: the reader of standard output that has gone ends the program quietly
// with the status of SIGPIPE, whether it went before the first write or in the middle.
// "Gone before" closes the reading end before the program starts: closed later, the few KB
// of a short output could already sit in the pipe, and then 0 would be right.
TEST_F(CliTest, ReaderOfStandardOutputThatWentAwayEndsQuietlyWith141) {
  MakeWideTree(m_dir);
  const std::function<void(int)> goneBefore;  // no reader: the end closed before the start
  const auto readSomeThenClose = [](int in) {
    char block[4096];
    EXPECT_GT(read(in, block, sizeof block), 0);
    close(in);
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::function<void(int)> reader;
  };
  const Case cases[] = {
      {"gone before", {"-o", "-", m_dir / "top"}, goneBefore},
      {"gone in the middle", {"-o", "-", "--flat", m_dir / "wide"}, readSomeThenClose},
      {"gone in the middle, one folder at a time",
       {"-j", "1", "-o", "-", m_dir / "wide"},
       readSomeThenClose},
      {"--help", {"--help"}, goneBefore},
      // Standard output named as a file is still standard output.
      {"/dev/stdout, gone before", {"-o", "/dev/stdout", m_dir / "top"}, goneBefore},
      {"/dev/fd/1, gone in the middle", {"-o", "/dev/fd/1", m_dir / "wide"}, readSomeThenClose},
      {"/proc/self/fd/1, gone in the middle",
       {"-o", "/proc/self/fd/1", "--flat", m_dir / "wide"},
       readSomeThenClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Close-on-exec, or the program would hold a reader of its own output.
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    if (!c.reader) close(pipeFds[0]);
    const auto [status, err] =
        RunWithOutput(m_dir, c.arguments, pipeFds[1], pipeFds[0], [&](int in) {
          if (c.reader) c.reader(in);
        });
    EXPECT_EQ(status, 141);
    EXPECT_EQ(err, "");
  }
}

// A pipe without a name, like the one of a shell's ">(...)", ends the program as standard
// output does when its reader goes: "kestrune-cli -o >(head -1)".
TEST_F(CliTest, PipeWithoutANameWhoseReaderWentAwayEndsQuietlyWith141) {
  MakeWideTree(m_dir);
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  // The program inherits this copy of the pipe's writing end, as from a shell.
  const int inherited = fcntl(pipeFds[1], F_DUPFD, 10);
  ASSERT_GE(inherited, 10);
  close(pipeFds[1]);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const std::string name = "/dev/fd/" + std::to_string(inherited);
  const auto [status, err] =
      RunWithOutput(m_dir, {"-o", name, m_dir / "wide"}, devNull, pipeFds[0], [&](int in) {
        close(inherited);
        char block[4096];
        EXPECT_GT(read(in, block, sizeof block), 0);
        close(in);
      });
  EXPECT_EQ(status, 141);
  EXPECT_EQ(err, "");
}

// A FIFO was named for the listing: a reader that leaves it early is a failed write.
TEST_F(CliTest, NamedFifoWhoseReaderWentAwayIsAWriteError) {
  MakeWideTree(m_dir);
  const std::string fifo = m_dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto [status, err] =
      RunWithOutput(m_dir, {"-o", fifo, m_dir / "wide"}, devNull, reader, [](int in) {
        pollfd ready{in, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 30'000), 1);
        close(in);
      });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "kestrune-cli: " + fifo + ": write error: Broken pipe\n");
}

// A service manager may hand a program a socket for its standard output.
TEST_F(CliTest, AnyWritableStandardOutputTakesTheListing) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  std::string listing;
  const auto [status, err] = RunWithOutput(m_dir, {"-o", "-", m_dir / "top"}, sockets[1],
                                           sockets[0], [&](int in) { listing = ReadToEnd(in); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(listing, CrLfLines({m_dir / "top/", "`---sub", "    `--->File.TXT"}));

  // Standard output that takes no writes is refused.
  const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const auto [refused, refusal] =
      RunWithOutput(m_dir, {"-o", "-", m_dir / "top"}, readOnly, -1, [](int) {});
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(refusal, "kestrune-cli: standard output: Bad file descriptor\n");
}

// The signal that ended a process; 0 when it exited.
int SignalThatEnded(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The result file is a FIFO read by the test, so the program is held in the middle of the
// listing, far from its end, when the signal comes: Ctrl+C, or SIGTERM and SIGHUP (a
// service manager, `timeout`, a closed terminal), which stop the run as Ctrl+C does. The
// program ends by the signal itself once the file is closed, as a shell expects (128 + the
// signal in $?, and a loop stopped at Ctrl+C).
TEST_F(CliTest, StopSignalsStopTheDescentAndEndTheProgramByThemselves) {
  MakeWideTree(m_dir);
  const test::ProgramResult full = RunCli({"-o", "-", "--flat", m_dir / "wide"});
  ASSERT_EQ(full.ExitStatus, 0);
  ASSERT_GT(full.Out.size(), 250'000u);

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (ahead ? ", read ahead" : ", one at a time"));
      const std::string fifo = m_dir / ("fifo-" + std::to_string(signal) + (ahead ? "-ahead" : ""));
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      // Open for reading first: the program refuses a FIFO that has no reader.
      const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      const int devNull = open("/dev/null", O_WRONLY);
      const pid_t pid = SpawnCli(
          {ahead ? "--jobs=32" : "--jobs=1", "-o", fifo, "--flat", m_dir / "wide"}, devNull);
      close(devNull);

      pollfd ready{reader, POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 30'000), 1);
      fcntl(reader, F_SETFL, 0);
      std::string listing(4096, '\0');
      const ssize_t first = read(reader, listing.data(), listing.size());
      ASSERT_GT(first, 0);
      listing.resize(static_cast<std::size_t>(first));
      kill(pid, signal);
      char block[65536];
      for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) listing.append(block, n);
      close(reader);

      EXPECT_EQ(SignalThatEnded(pid), signal);
      // Cut short, ending in a whole line; every folder of the start folder still has its
      // line.
      EXPECT_LT(listing.size(), full.Out.size());
      ASSERT_GE(listing.size(), 2u);
      EXPECT_EQ(listing.substr(listing.size() - 2), "\r\n");
      const std::vector<std::string> lines = test::SplitCrLf(listing);
      for (int folder = 0; folder < 100; ++folder) {
        const std::string line = m_dir / ("wide/d" + std::to_string(folder));
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
      }
    }
  }
}

// Ctrl+C while a write holds the program (a reader that takes nothing more): the live count
// is erased at once, so a second Ctrl+C, which ends the program there and then, leaves the
// terminal's line clear instead of "Lines written: 1234^C^C".
TEST_F(CliTest, CtrlCErasesTheLiveCountAtOnce) {
  MakeWideTree(m_dir);
  const std::string fifo = m_dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_TRUE(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios mode{};
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  const int devNull = open("/dev/null", O_WRONLY);
  const pid_t pid = SpawnCli({"--jobs=1", "-o", fifo, "--flat", m_dir / "wide"}, devNull, terminal);
  close(terminal);
  close(devNull);

  // Reads what the terminal shows for `wait` milliseconds, or until `until` is shown.
  std::string shown;
  const auto read = [&](int wait, const std::string& until) {
    for (int waited = 0; waited < wait && shown.find(until) == std::string::npos; waited += 10) {
      pollfd ready{master, POLLIN, 0};
      char block[4096];
      const ssize_t n = poll(&ready, 1, 10) == 1 ? ::read(master, block, sizeof block) : 0;
      if (n > 0) shown.append(block, static_cast<std::size_t>(n));
    }
  };
  // The first block fills the pipe; the program waits in its next write.
  read(30'000, "Lines written: ");
  ASSERT_NE(shown.find("Lines written: "), std::string::npos);
  kill(pid, SIGINT);
  read(2'000, "\033[K");
  kill(pid, SIGINT);
  EXPECT_EQ(SignalThatEnded(pid), SIGINT);
  read(200, "never");
  close(master);
  close(reader);
  const std::size_t count = shown.rfind("Lines written: ");
  EXPECT_NE(shown.find("\r\033[K", count), std::string::npos) << shown;
}

}  // namespace
}  // namespace kestrune
