// What only Windows has: drive roots, paths longer than 260 characters, UTF-16 names, the
// UTF-16 command line, Ctrl+C in a console.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "listing/listing_run.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/wide_path_windows.h"
#include "test_support.h"

namespace kestrune {
namespace {

using test::CrLfLines;
using test::DefaultControls;
using test::Native;
using test::ReadFile;
using test::RecordingHost;
using test::RunCli;
using test::TempDir;

std::string List(const ControlValues& controls, unsigned jobs = 1) {
  RecordingHost host;
  ListingRun run(host, 128);
  run.SetJobs(jobs);
  EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed);
  EXPECT_TRUE(host.ErrorBoxes.empty() && host.Messages.empty());
  return ReadFile(controls.ResultFile);
}

TEST(WindowsTest, PathsLongerThan260CharactersAreListed) {
  TempDir dir;
  TempDir out;
  std::string chain = "deep";
  for (int i = 0; i < 12; ++i) chain += "/" + std::string(40, static_cast<char>('a' + i));
  const std::string leaf = dir.MakeFile(chain + "/leaf.txt");
  ASSERT_GT(leaf.size(), 500u);
  for (unsigned jobs : {1u, 4u}) {
    ControlValues controls = DefaultControls(dir / "deep", out / "result.txt");
    controls.View = ResultView::Flat;
    controls.FilesOnly = true;
    EXPECT_EQ(List(controls, jobs), CrLfLines({leaf})) << jobs;
  }
}

TEST(WindowsTest, NamesOutsideWindows1251AreEnteredAndShownAsQuestionMarks) {
  TempDir dir;
  TempDir out;
  // 日本 holds Ёж.txt (Windows-1251 has Ё and ж), 🙂 holds a.txt.
  dir.MakeFile("top/\xE6\x97\xA5\xE6\x9C\xAC/\xD0\x81\xD0\xB6.txt");
  dir.MakeFile("top/\xF0\x9F\x99\x82/a.txt");
  ControlValues controls = DefaultControls(dir / "top", out / "result.txt");
  const std::string listing = List(controls);
  EXPECT_NE(listing.find("---??\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("`--->\xA8\xE6.txt\r\n"), std::string::npos) << listing;
  // A character beyond the 16-bit range is one character: one "?".
  EXPECT_NE(listing.find("---?\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("`--->a.txt\r\n"), std::string::npos) << listing;
}

TEST(WindowsTest, DriveRootGetsNoSecondSeparator) {
  TempDir out;
  const std::filesystem::path root = std::filesystem::temp_directory_path().root_path();
  const std::u8string text = root.u8string();
  ControlValues controls =
      DefaultControls(std::string(text.begin(), text.end()), out / "result.txt");
  controls.MaxLevel = "1";
  controls.View = ResultView::Flat;
  controls.FileNames = false;
  const std::vector<std::string> lines = test::SplitCrLf(List(controls));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], controls.StartDir);
  EXPECT_EQ(lines[0].size(), 3u) << lines[0];  // "C:\"
  ASSERT_GT(lines.size(), 1u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(controls.StartDir, 0), 0u) << lines[i];
    EXPECT_NE(lines[i][3], '\\') << lines[i];
  }
}

TEST(WindowsTest, NameOrderIsTheUsersCollation) {
  TempDir dir;
  TempDir out;
  // ё between е and ж, small letters before capitals, digits as text.
  for (const char* name :
       {"b", "A", "a", "\xD0\xB2", "\xD0\x91", "10", "9", "\xD1\x91", "\xD0\xB5", "\xD0\xB6"}) {
    dir.MakeFile(std::string("top/") + name);
  }
  ControlValues controls = DefaultControls(dir / "top", out / "result.txt");
  controls.View = ResultView::Flat;
  controls.FilesOnly = true;
  controls.Encoding = TextEncoding::Utf8;
  controls.SortByName = true;
  std::vector<std::string> names;
  for (const std::string& line : test::SplitCrLf(List(controls))) {
    names.push_back(line.substr(line.rfind('\\') + 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "A", "b", "\xD0\x91", "\xD0\xB2",
                                             "\xD0\xB5", "\xD1\x91", "\xD0\xB6"}));
}

TEST(WindowsTest, PathsAreOpenedInTheirLongForm) {
  struct Case {
    const wchar_t* path;
    const wchar_t* opened;
  };
  const Case cases[] = {
      {L"C:\\Data\\..\\Work/Files", L"\\\\?\\C:\\Work\\Files"},
      {L"\\\\server\\share\\folder", L"\\\\?\\UNC\\server\\share\\folder"},
      {L"\\\\?\\C:\\as it is", L"\\\\?\\C:\\as it is"},
      {L"NUL", L"\\\\.\\NUL"},  // a device stays one
  };
  for (const Case& c : cases) EXPECT_EQ(LongPath(c.path), c.opened);
}

TEST(WindowsTest, ProgramTakesItsArgumentsFromTheUtf16CommandLine) {
  TempDir dir;
  // "Мои папки" with a blank, then an empty argument that takes no position.
  const std::string start =
      dir.MakeDir("\xD0\x9C\xD0\xBE\xD0\xB8 \xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB8");
  dir.MakeFile("\xD0\x9C\xD0\xBE\xD0\xB8 \xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB8/f.txt");
  const test::ProgramResult result = RunCli({"--flat", "-o", "-", start, "", "1"}, dir.Path());
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  const std::string header = NativeToText(start) + "\\";
  EXPECT_EQ(result.Out, CrLfLines({header, header + "f.txt"}));
}

TEST(WindowsTest, ExitStatusesAndMessages) {
  TempDir dir;
  dir.MakeFile("top/f.txt");
  const std::string noFolder = dir / "no/such/folder";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;  // standard error, UTF-8 when it is not a console
  };
  const Case cases[] = {
      {{"-o", dir / "out.txt", dir / "top"}, 0, ""},
      {{"-o", dir / "out.txt", dir / "top", "0"},
       2,
       "kestrune-cli: Уровень погружения в дерево должен быть целым числом в интервале "
       "1..255!\n"},
      {{"-o", noFolder + "\\out.txt", dir / "top"},
       2,
       "kestrune-cli: " + noFolder + "\\out.txt: нет такого файла или папки\n"},
      {{"-o", dir / "out2.txt", noFolder},
       2,
       "kestrune-cli: " + noFolder + ": нет такого файла или папки\n"},
      {{"--dos", "--utf8"},
       2,
       "kestrune-cli: параметры \"--dos\" и \"--utf8\" несовместимы\n"
       "Подробнее: kestrune-cli --help\n"},
  };
  for (const Case& c : cases) {
    const test::ProgramResult result = RunCli(c.arguments, dir.Path());
    EXPECT_EQ(result.ExitStatus, c.status) << c.message;
    EXPECT_EQ(result.Err, c.message);
  }
  EXPECT_EQ(ReadFile(dir / "out.txt"), CrLfLines({Native(dir / "top/"), "`--->f.txt"}));
  EXPECT_FALSE(test::FileExists(dir / "out2.txt"));
}

// Starts kestrune-cli with `arguments` (quoted where they need it) in the console of the
// test, with `output` as its standard output when there is one; the process, or nothing.
std::optional<PROCESS_INFORMATION> StartCli(const std::wstring& arguments, HANDLE output) {
  std::string program = KESTRUNE_CLI_PATH;
  if (program.starts_with("/")) program = "Z:" + program;  // the Linux root, under wine
  std::wstring commandLine = L"kestrune-cli " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(WideText(Native(program)).c_str(), commandLine.data(), nullptr, nullptr,
                      output != nullptr, 0, nullptr, nullptr, &startup, &process)) {
    return std::nullopt;
  }
  return process;
}

// Waits for the end of `process` and gives its exit status.
DWORD ExitStatusOf(const PROCESS_INFORMATION& process) {
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

TEST(WindowsTest, ReaderOfStandardOutputThatWentAwayEndsTheRunQuietly) {
  TempDir dir;
  for (int i = 0; i < 2000; ++i) dir.MakeFile("top/file" + std::to_string(i));
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 0));
  CloseHandle(reader);
  const auto process = StartCli(L"-o - \"" + WideText(dir / "top") + L"\"", writer);
  CloseHandle(writer);
  ASSERT_TRUE(process.has_value());
  EXPECT_EQ(ExitStatusOf(*process), 141u);
}

TEST(WindowsTest, CtrlCRequestsTheAbortOnce) {
  // Tests run with their output redirected: a console of their own to press Ctrl+C in.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  CatchInterrupt();
  ASSERT_FALSE(InterruptRequested());
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  // The system calls the handler on a thread of its own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!InterruptRequested() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(InterruptRequested());
}

TEST(WindowsTest, CtrlCStopsTheProgramsDescentWith130) {
  TempDir dir;
  for (int folder = 0; folder < 300; ++folder) {
    for (int file = 0; file < 30; ++file) {
      dir.MakeFile("wide/d" + std::to_string(folder) + "/f" + std::to_string(file));
    }
  }
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  const std::string out = dir / "out.txt";
  const auto process = StartCli(
      L"-j 1 --flat -o \"" + WideText(out) + L"\" \"" + WideText(dir / "wide") + L"\"", nullptr);
  ASSERT_TRUE(process.has_value());
  // Once the first block of the listing is written, the walk is under way.
  while (test::ReadFile(out).empty() && WaitForSingleObject(process->hProcess, 0) == WAIT_TIMEOUT) {
    Sleep(1);
  }
  // Ctrl+C reaches every program of the console: this one lets it pass.
  const PHANDLER_ROUTINE letPass = [](DWORD) -> BOOL { return TRUE; };
  SetConsoleCtrlHandler(letPass, TRUE);
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(ExitStatusOf(*process), 130u);
  // The folders already open are listed to their end, no new one is entered.
  const std::vector<std::string> lines = test::SplitCrLf(test::ReadFile(out));
  EXPECT_LT(lines.size(), 300u * 31u + 1u);
  EXPECT_GE(lines.size(), 301u);
}

}  // namespace
}  // namespace kestrune
