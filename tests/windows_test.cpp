// What only Windows has: drive roots, paths longer than 260 characters, UTF-16 names, the
// UTF-16 command line, Ctrl+C in a console.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string_view>
#include <thread>

#include "app/cli_options.h"
#include "listing/listing_run.h"
#include "platform/built_in_catalogues.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/folder_source_windows.h"
#include "platform/message_catalogue.h"
#include "platform/system_error.h"
#include "platform/wide_path_windows.h"
#include "test_support.h"
#include "version.h"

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

// Makes `folder` the current folder for the life of the object.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) {
    GetCurrentDirectoryW(MAX_PATH, m_before);
    EXPECT_TRUE(SetCurrentDirectoryW(WideText(folder).c_str())) << folder;
  }
  ~CurrentFolder() { SetCurrentDirectoryW(m_before); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  wchar_t m_before[MAX_PATH] = {};
};

TEST(WindowsTest, BareDriveIsTheDrivesRootInBothPrograms) {
  TempDir dir;
  TempDir out;
  dir.MakeFile("work/adir/f.txt");
  dir.MakeFile("work/sub/g.txt");
  const std::string drive = dir.Path().substr(0, 2);  // the drive of the fixture: "C:"
  ASSERT_EQ(drive[1], ':') << dir.Path();
  // From inside the fixture, where the drive's current folder is the fixture's.
  const CurrentFolder here(dir / "work");
  const auto flatFolders = [&](const std::string& start, const std::string& result) {
    ControlValues controls = DefaultControls(start, out / result);
    controls.MaxLevel = "1";
    controls.View = ResultView::Flat;
    controls.FileNames = false;
    return controls;
  };
  const std::string root = List(flatFolders(drive + "\\", "root.txt"));
  ASSERT_EQ(root.rfind(drive + "\\\r\n", 0), 0u) << root;
  EXPECT_EQ(root.find(drive + "\\adir"), std::string::npos) << root;
  // The window's run, with the field's text as typed, and the real kestrune-cli.
  EXPECT_EQ(List(flatFolders(drive, "bare.txt")), root);
  const test::ProgramResult cli =
      RunCli({"--flat", "--no-files", "-o", "-", drive, "1"}, dir / "work");
  EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
  EXPECT_EQ(cli.Out, root);
  // A drive-relative path still starts from the drive's current folder.
  ControlValues relative = flatFolders(drive + "adir", "relative.txt");
  relative.FileNames = true;
  EXPECT_EQ(List(relative), CrLfLines({drive + "adir\\", drive + "adir\\f.txt"}));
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
  controls.Sort.Key = SortKey::Name;
  std::vector<std::string> names;
  for (const std::string& line : test::SplitCrLf(List(controls))) {
    names.push_back(line.substr(line.rfind('\\') + 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "A", "b", "\xD0\x91", "\xD0\xB2",
                                             "\xD0\xB5", "\xD1\x91", "\xD0\xB6"}));
}

// Stands in for FindNextFileW: the search fails where it would give f5.txt, as a share that
// goes away partway.
BOOL WINAPI FailingAtF5(HANDLE search, LPWIN32_FIND_DATAW data) {
  if (!FindNextFileW(search, data)) return FALSE;
  if (std::wstring_view(data->cFileName) != L"f5.txt") return TRUE;
  SetLastError(ERROR_NETNAME_DELETED);
  return FALSE;
}

TEST(WindowsTest, SearchThatFailsPartwayKeepsWhatItGaveAndNamesTheFolder) {
  TempDir dir;
  TempDir out;
  for (int i = 0; i < 8; ++i) dir.MakeFile("top/part/f" + std::to_string(i) + ".txt");
  dir.MakeFile("top/whole/g.txt");
  ControlValues controls = DefaultControls(dir / "top", out / "result.txt");
  controls.View = ResultView::Flat;
  // The listing without the failure, less the entries of part from f5.txt on.
  const std::string whole = List(controls);
  const std::string part = Native(dir / "top/part/");
  std::string expected;
  bool cut = false;
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t end = whole.find("\r\n", at) + 2;
    const std::string line = whole.substr(at, end - at);
    cut = cut || line == part + "f5.txt\r\n";
    if (!cut || !line.starts_with(part)) expected += line;
    at = end;
  }
  ASSERT_TRUE(cut) << whole;
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    RecordingHost host;
    ListingRun run(host, 128);
    run.SetJobs(jobs);
    ReplaceFindNextForTests(FailingAtF5);
    const RunOutcome outcome = run.ButtonStartClick(controls);
    ReplaceFindNextForTests(nullptr);
    EXPECT_EQ(outcome, RunOutcome::FoldersNotRead);
    EXPECT_EQ(ReadFile(controls.ResultFile), expected);
    ASSERT_EQ(host.ErrorBoxes.size(), 1u);
    EXPECT_NE(host.ErrorBoxes[0].find(kFolderReadStoppedMessage), std::string::npos);
    EXPECT_NE(host.ErrorBoxes[0].find(part), std::string::npos) << host.ErrorBoxes[0];
    ASSERT_EQ(run.FoldersNotListed().size(), 1u);
    EXPECT_EQ(run.FoldersNotListed()[0].Why, FolderNotRead::Reason::ReadStopped);
    EXPECT_EQ(run.FoldersNotListed()[0].ErrorCode, ERROR_NETNAME_DELETED);
  }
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

// What a line tells, as kestrune-cli.exe writes it: the styles, escapes of what Windows-1251
// lacks (the separators escaped too), NUL-ended lines, colour and the document forms, whose
// paths keep the system's separator.
TEST(WindowsTest, LineStylesEscapesAndForms) {
  TempDir dir;
  dir.MakeFile("top/a&b/it's");
  dir.MakeFile("top/\xC3\xA9");                      // "é", which Windows-1251 lacks
  dir.MakeFile("top/\xD0\x96\xD1\x83\xD0\xBA.txt");  // "Жук.txt"
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--sort=name", "-o", "-", "top"});
    const test::ProgramResult result = RunCli(arguments, dir.Path());
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    return result.Out;
  };
  EXPECT_EQ(run({"--style=windows", "--prefix="}),
            CrLfLines({"top\\", "+---a&b", "|   \\---it's", "+---?", "\\---\xC6\xF3\xEA.txt"}));
  EXPECT_EQ(run({"--flat", "--files-only", "--escape"}),
            CrLfLines({"top\\\\a&b\\\\it's", "top\\\\\\303\\251", "top\\\\\xC6\xF3\xEA.txt"}));
  EXPECT_EQ(run({"--flat", "--files-only", "-0"}),
            std::string("top\\a&b\\it's\0top\\\xC3\xA9\0top\\\xD0\x96\xD1\x83\xD0\xBA.txt\0", 35));
  EXPECT_NE(run({"--color=always"}).find("\x1B[01;34ma&b\x1B[0m"), std::string::npos);

  const std::string csv = run({"--format=csv"});
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFpath,type,size,modified\r\ntop\\a&b,directory,")) << csv;
  EXPECT_NE(csv.find("\r\ntop\\a&b\\it's,file,0,"), std::string::npos) << csv;
  const std::string json = run({"--format=json"});
  EXPECT_NE(json.find("{\"type\":\"file\",\"name\":\"\xC3\xA9\"}"), std::string::npos) << json;
  EXPECT_TRUE(json.ends_with("{\"type\":\"report\",\"directories\":1,\"files\":3}\r\n]\r\n"))
      << json;
  const std::string html = run({"--format=html"});
  EXPECT_NE(html.find("<li><a href=\"a%26b/it%27s\">it&#39;s</a></li>"), std::string::npos) << html;
  const std::string xml = run({"--format=xml"});
  EXPECT_NE(xml.find("<directory name=\"a&amp;b\">"), std::string::npos) << xml;

  // A pipe in Windows-1251 has no box-drawing characters.
  EXPECT_EQ(RunCli({"--style=unicode", "-o", "-", "top"}, dir.Path()).ExitStatus, 2);
}

TEST(WindowsTest, HelpSpeaksOfWindows) {
  const test::ProgramResult help = RunCli({"--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_EQ(help.Out, CliUsage());
  // Nothing that only a Linux user knows.
  EXPECT_FALSE(std::regex_search(help.Out, std::regex("\\bls\\b"))) << help.Out;
  for (const char* words : {"LC_COLLATE", "SIGPIPE", "Linux", "terminal"}) {
    EXPECT_EQ(help.Out.find(words), std::string::npos) << words;
  }
  EXPECT_NE(help.Out.find("To a console the listing goes out for reading"), std::string::npos);
  // As Windows' own commands answer.
  EXPECT_EQ(RunCli({"/?"}).Out, help.Out);
}

TEST(WindowsTest, ProgramCarriesItsVersionIconAndManifest) {
  std::string path = KESTRUNE_CLI_PATH;
  if (path.starts_with("/")) path = "Z:" + path;  // the Linux root, under wine
  const std::wstring program = WideText(Native(path));
  DWORD unused = 0;
  std::vector<char> version(GetFileVersionInfoSizeW(program.c_str(), &unused));
  ASSERT_FALSE(version.empty());
  ASSERT_TRUE(
      GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
  const auto value = [&](const wchar_t* name) -> std::string {
    void* text = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
    if (!VerQueryValueW(version.data(), key.c_str(), &text, &length) || length == 0) return "";
    return NativeText(static_cast<const wchar_t*>(text));
  };
  EXPECT_EQ(value(L"ProductVersion"), KESTRUNE_VERSION);
  EXPECT_EQ(value(L"FileVersion"), KESTRUNE_VERSION);
  EXPECT_EQ(value(L"OriginalFilename"), "kestrune-cli.exe");
  EXPECT_NE(value(L"FileDescription").find("командной строки"), std::string::npos);

  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(FindResourceW(module, L"MAINICON", RT_GROUP_ICON), nullptr);
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, found))),
                             SizeofResource(module, found));
  EXPECT_NE(manifest.find("<longPathAware"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
  FreeLibrary(module);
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
       "kestrune-cli: the depth must be an integer from 1 to 255\n"},
      {{"-o", noFolder + "\\out.txt", dir / "top"},
       2,
       "kestrune-cli: " + noFolder + "\\out.txt: No such file or directory\n"},
      {{"-o", dir / "out2.txt", noFolder},
       2,
       "kestrune-cli: " + noFolder + ": No such file or directory\n"},
      {{"--dos", "--utf8"},
       2,
       "kestrune-cli: options \"--dos\" and \"--utf8\" are mutually exclusive\n"
       "Try 'kestrune-cli --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const test::ProgramResult result = RunCli(c.arguments, dir.Path());
    EXPECT_EQ(result.ExitStatus, c.status) << c.message;
    EXPECT_EQ(result.Err, c.message);
  }
  EXPECT_EQ(ReadFile(dir / "out.txt"), CrLfLines({Native(dir / "top/"), "`--->f.txt"}));
  EXPECT_FALSE(test::FileExists(dir / "out2.txt"));
}

TEST(WindowsTest, HiddenAndSystemEntriesAreLeftOutAndGitIgnoreIgnoresCase) {
  TempDir dir;
  dir.MakeFile("top/hidden/inside.txt");
  dir.MakeFile("top/system.txt");
  dir.MakeFile("top/Build.LOG");
  dir.MakeFile("top/kept.txt");
  dir.MakeDir("top/.GIT");
  ASSERT_TRUE(SetFileAttributesW(WideText(dir / "top/hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(WideText(dir / "top/system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
  const auto list = [&](const std::string& option) {
    const test::ProgramResult result = RunCli(
        {"--utf8", "--lf", "--sort=name", "--flat", "--files-only", "-o", "-", option, "top"},
        dir.Path());
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    return result.Out;
  };
  // (wine gives names that begin with a dot the Hidden attribute too: none here.)
  EXPECT_EQ(list("--no-hidden"), "top\\Build.LOG\ntop\\kept.txt\n");
  // git for Windows matches regardless of case, ".git" folders too.
  dir.MakeFile("top/.gitignore", "*.log\n.gitignore\n");
  EXPECT_EQ(list("--gitignore"), "top\\hidden\\inside.txt\ntop\\kept.txt\ntop\\system.txt\n");
}

TEST(WindowsTest, EveryErrorAProgramMeetsHasAnEnglishAndARussianText) {
  // What opening a folder or a file, reading a folder and writing a listing can say.
  const DWORD codes[] = {
      ERROR_FILE_NOT_FOUND,
      ERROR_PATH_NOT_FOUND,
      ERROR_INVALID_DRIVE,
      ERROR_BAD_NETPATH,
      ERROR_BAD_NET_NAME,
      ERROR_DEV_NOT_EXIST,
      ERROR_REM_NOT_LIST,
      ERROR_NETWORK_UNREACHABLE,
      ERROR_CANT_RESOLVE_FILENAME,
      ERROR_INVALID_NAME,
      ERROR_BAD_PATHNAME,
      ERROR_DIRECTORY,
      ERROR_FILENAME_EXCED_RANGE,
      ERROR_INVALID_PARAMETER,
      ERROR_INVALID_FUNCTION,
      ERROR_NOT_SUPPORTED,
      ERROR_BAD_DEV_TYPE,
      ERROR_ACCESS_DENIED,
      ERROR_NETWORK_ACCESS_DENIED,
      ERROR_INVALID_ACCESS,
      ERROR_LOGON_FAILURE,
      ERROR_CANT_ACCESS_FILE,
      ERROR_SHARING_VIOLATION,
      ERROR_LOCK_VIOLATION,
      ERROR_USER_MAPPED_FILE,
      ERROR_PATH_BUSY,
      ERROR_BUSY,
      ERROR_PIPE_BUSY,
      ERROR_DELETE_PENDING,
      ERROR_WRITE_PROTECT,
      225 /* a virus found */,
      226 /* a virus removed */,
      ERROR_ENCRYPTION_FAILED,
      ERROR_NOT_READY,
      ERROR_NO_MEDIA_IN_DRIVE,
      ERROR_MEDIA_CHANGED,
      ERROR_DEVICE_NOT_CONNECTED,
      ERROR_DISK_FULL,
      ERROR_HANDLE_DISK_FULL,
      1295 /* a disk quota */,
      ERROR_FILE_TOO_LARGE,
      ERROR_WRITE_FAULT,
      ERROR_READ_FAULT,
      ERROR_CRC,
      ERROR_IO_DEVICE,
      ERROR_SECTOR_NOT_FOUND,
      ERROR_GEN_FAILURE,
      ERROR_FILE_CORRUPT,
      ERROR_DISK_CORRUPT,
      ERROR_OPERATION_ABORTED,
      ERROR_NETNAME_DELETED,
      ERROR_UNEXP_NET_ERR,
      ERROR_NETWORK_BUSY,
      ERROR_SEM_TIMEOUT,
      ERROR_NOT_ENOUGH_MEMORY,
      ERROR_OUTOFMEMORY,
      ERROR_NOT_ENOUGH_QUOTA,
      ERROR_WORKING_SET_QUOTA,
      ERROR_NO_SYSTEM_RESOURCES,
      ERROR_TOO_MANY_OPEN_FILES,
      ERROR_BROKEN_PIPE,
      ERROR_NO_DATA,
      ERROR_PIPE_NOT_CONNECTED,
      ERROR_INVALID_HANDLE,
  };
  // The program's own catalogue; this test program chose no language, so ErrorText speaks
  // English.
  ASSERT_EQ(kBuiltInCatalogues.size(), 1u);
  const MessageCatalogue russian(kBuiltInCatalogues[0].Bytes);
  for (const DWORD code : codes) {
    const std::string text = ErrorText(static_cast<int>(code));
    EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << code << ": " << text;
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z') << code << ": " << text;
    // Russian: it begins with a Cyrillic letter (two bytes in UTF-8, D0 or D1 first).
    const char* translation = russian.Find(text.c_str());
    ASSERT_NE(translation, nullptr) << code << ": " << text;
    EXPECT_TRUE(translation[0] == '\xD0' || translation[0] == '\xD1') << code << ": " << text;
  }
  // A code beyond the table is still a text, the number beside it.
  EXPECT_EQ(ErrorText(12345), "System error 12345");
  EXPECT_STREQ(russian.Find("System error %s"), "системная ошибка %s");
}

TEST(WindowsTest, EveryWayAPipeSaysItsReaderHasGoneIsTheReaderGone) {
  for (const DWORD code : {ERROR_BROKEN_PIPE, ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED}) {
    EXPECT_TRUE(MeansReaderGone(static_cast<int>(code))) << code;
    EXPECT_EQ(ErrorText(static_cast<int>(code)), "Broken pipe");
  }
  for (const DWORD code : {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE}) {
    EXPECT_FALSE(MeansReaderGone(static_cast<int>(code))) << code;
  }
}

// Starts kestrune-cli with `arguments` (quoted where they need it) in the console of the
// test, with `output` as its standard output when there is one, and `error` (or the test's
// own) as its standard error; the process, or nothing.
std::optional<PROCESS_INFORMATION> StartCli(const std::wstring& arguments, HANDLE output,
                                            HANDLE error = nullptr, DWORD flags = 0) {
  std::string program = KESTRUNE_CLI_PATH;
  if (program.starts_with("/")) program = "Z:" + program;  // the Linux root, under wine
  std::wstring commandLine = L"kestrune-cli " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = error != nullptr ? error : GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(WideText(Native(program)).c_str(), commandLine.data(), nullptr, nullptr,
                      output != nullptr, flags, nullptr, nullptr, &startup, &process)) {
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

// A console of the test's own (its output is redirected) and its screen: what a person
// would see there.
class TestConsole {
 public:
  TestConsole() {
    FreeConsole();
    EXPECT_TRUE(AllocConsole());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    m_screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(m_screen, INVALID_HANDLE_VALUE);
  }
  ~TestConsole() { CloseHandle(m_screen); }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  /// The screen buffer, to hand to a program as its output.
  HANDLE Screen() const { return m_screen; }

  /// Every line of the screen buffer up to the cursor's, as UTF-8, its trailing blanks left
  /// out.
  std::vector<std::string> Lines() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(m_screen, &info);
    std::vector<std::string> lines;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterW(m_screen, row.data(), static_cast<DWORD>(row.size()), {0, y},
                                  &read);
      const std::wstring_view text(row.data(), read);
      lines.push_back(NativeText(text.substr(0, text.find_last_not_of(L' ') + 1)));
    }
    return lines;
  }

  /// The column of the cursor.
  int CursorColumn() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(m_screen, &info);
    return info.dwCursorPosition.X;
  }

 private:
  HANDLE m_screen = INVALID_HANDLE_VALUE;
};

TEST(WindowsTest, ListingToAConsoleIsTextTheConsoleShows) {
  TempDir dir;
  const std::string top = dir.MakeDir("top");
  dir.MakeFile("top/\xD0\xB0-\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB");  // "а-файл"
  TestConsole console;
  // Whatever the chosen code page: the console's own is neither 1251 nor UTF-8.
  for (const wchar_t* encoding : {L"", L"--dos", L"--utf8"}) {
    const auto process =
        StartCli(std::wstring(L"--flat -o - ") + encoding + L" \"" + WideText(top) + L"\"",
                 console.Screen(), console.Screen());
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(ExitStatusOf(*process), 0u);
  }
  // And a result file that is the console, as the window could name it.
  RecordingHost host;
  ListingRun run(host, 128);
  ControlValues controls = DefaultControls(top, "CONOUT$");
  controls.View = ResultView::Flat;
  EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed);
  const std::string header = top + "\\";
  const std::string line = header + "\xD0\xB0-\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB";
  EXPECT_EQ(console.Lines(),
            (std::vector<std::string>{header, line, header, line, header, line, header, line, ""}));
  // A file or a pipe gets the chosen bytes, exactly.
  EXPECT_EQ(RunCli({"--flat", "-o", "-", top}).Out,
            CrLfLines({NativeToText(header), NativeToText(line)}));
}

// --du where no total can be written in its place: a file opened to append only, whose
// writes all go to its end, and a console. The listing is held back in a temporary file and
// comes whole at the end; 3,000 files make it longer than the program's buffer, so that a
// total is written long after its line.
TEST(WindowsTest, FolderTotalsReachAFileOpenedToAppend) {
  TempDir dir;
  for (int i = 0; i < 3000; ++i)
    dir.MakeFile("top/wide/file-with-a-long-name-" + std::to_string(i), "x");
  dir.MakeFile("top/zz", "four");
  const std::string top = dir / "top";
  ASSERT_EQ(RunCli({"--du", "--sort=name", "-o", dir / "fresh.txt", top}).ExitStatus, 0);
  const std::string fresh = ReadFile(dir / "fresh.txt");
  ASSERT_GT(fresh.size(), 64u * 1024);

  dir.MakeFile("appended.txt", "kept\r\n");
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE appended =
      CreateFileW(WideText(dir / "appended.txt").c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                  FILE_SHARE_READ, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(appended, INVALID_HANDLE_VALUE);
  const auto process = StartCli(L"--du --sort=name -o - \"" + WideText(top) + L"\"", appended);
  CloseHandle(appended);
  ASSERT_TRUE(process.has_value());
  EXPECT_EQ(ExitStatusOf(*process), 0u);
  EXPECT_EQ(ReadFile(dir / "appended.txt"), "kept\r\n" + fresh);
}

TEST(WindowsTest, FolderTotalsReachAConsole) {
  TestConsole console;
  TempDir dir;
  dir.MakeFile("small/a/b/c", "12345");
  const auto process =
      StartCli(L"--du --report --color=never -o - \"" + WideText(dir / "small") + L"\"",
               console.Screen(), console.Screen());
  ASSERT_TRUE(process.has_value());
  EXPECT_EQ(ExitStatusOf(*process), 0u);
  EXPECT_EQ(console.Lines(),
            (std::vector<std::string>{
                dir / "small\\", "`---[              5]  a", "    `---[              5]  b",
                "        `---[              5]  >c", "2 folders, 1 file, 5 bytes", ""}));
}

// A new file that a started program may write to.
HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(WideText(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What a started program wrote to standard output and standard error (files, as cmd's `>`
// and `2>` give them), with or without the console.
struct Written {
  std::string Out;
  std::string Err;
};
Written WrittenBy(const TempDir& dir, const std::wstring& arguments, DWORD flags) {
  const HANDLE out = InheritableFile(dir / "out");
  const HANDLE err = InheritableFile(dir / "err");
  const auto process = StartCli(arguments, out, err, flags);
  CloseHandle(out);
  CloseHandle(err);
  if (process) ExitStatusOf(*process);
  return {ReadFile(dir / "out"), ReadFile(dir / "err")};
}

// Sets an environment variable for the programs that a test starts, for the life of the
// object.
class EnvironmentValue {
 public:
  EnvironmentValue(const wchar_t* name, const wchar_t* value) : m_name(name) {
    wchar_t before[256] = {};
    const DWORD length = GetEnvironmentVariableW(name, before, 256);
    if (length > 0 && length < 256) m_before = before;
    SetEnvironmentVariableW(name, value);
  }
  ~EnvironmentValue() { SetEnvironmentVariableW(m_name, m_before ? m_before->c_str() : nullptr); }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  const wchar_t* m_name;
  std::optional<std::wstring> m_before;
};

TEST(WindowsTest, RedirectedTextsFollowTheConsolesCodePage) {
  TempDir dir;
  const std::string top = dir.MakeDir("top");
  dir.MakeFile("top/\xD0\xB0.txt");  // "а.txt"
  const std::string header = top + "\\";
  // Russian texts, which code pages 866 and UTF-8 write differently.
  const EnvironmentValue russian(L"LANGUAGE", L"ru");
  TestConsole console;
  ASSERT_TRUE(GetConsoleOutputCP() == 866 || SetConsoleOutputCP(866)) << GetConsoleOutputCP();
  // What `bytes` read in code page 866 say, as UTF-8.
  const auto fromOem = [](const std::string& bytes) {
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(std::size_t(MultiByteToWideChar(866, 0, bytes.data(), int(bytes.size()),
                                                wide.data(), int(wide.size()))));
    return NativeText(wide);
  };
  const auto isRussian = [](const std::string& utf8) {
    return utf8.find("\xD0") != std::string::npos || utf8.find("\xD1") != std::string::npos;
  };
  // With the console (a pipe or a file, as cmd's `|` and `>` give them), the console's code
  // page; with none, UTF-8.
  for (const wchar_t* arguments : {L"--help", L"/?", L"--version", L"--dos --utf8"}) {
    const Written withConsole = WrittenBy(dir, arguments, 0);
    const Written alone = WrittenBy(dir, arguments, DETACHED_PROCESS);
    EXPECT_TRUE(isRussian(alone.Out + alone.Err) || alone.Out.starts_with("kestrune-cli 1"))
        << alone.Out << alone.Err;
    EXPECT_EQ(fromOem(withConsole.Out), alone.Out) << NativeText(arguments);
    EXPECT_EQ(fromOem(withConsole.Err), alone.Err) << NativeText(arguments);
    EXPECT_EQ(withConsole.Out.empty(), alone.Out.empty()) << NativeText(arguments);
  }
  EXPECT_EQ(WrittenBy(dir, L"/?", DETACHED_PROCESS).Out,
            WrittenBy(dir, L"--help", DETACHED_PROCESS).Out);
  // The listing's own bytes, whatever the console.
  const std::string listing =
      CrLfLines({NativeToText(header), NativeToText(header + "\xD0\xB0.txt")});
  for (const DWORD flags : {DWORD(0), DWORD(DETACHED_PROCESS)}) {
    EXPECT_EQ(WrittenBy(dir, L"--flat -o - \"" + WideText(top) + L"\"", flags).Out, listing);
  }
}

TEST(WindowsTest, DrivePathWhoseClosingQuoteTheSystemKeptIsTheDrivesRoot) {
  TempDir dir;
  const std::wstring drive = WideText(dir.Path().substr(0, 2));  // "C:"
  // "C:\" reaches the program as C:" and, up to the next quote, with what follows it.
  for (const std::wstring& rest : {std::wstring(L" 1"), std::wstring(L"   1 --no-files")}) {
    const HANDLE out = InheritableFile(dir / "out");
    const auto process =
        StartCli(L"--flat -o - \"" + drive + L"\\\"" + rest, out, nullptr, DETACHED_PROCESS);
    CloseHandle(out);
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(ExitStatusOf(*process), 0u) << NativeText(rest);
    const std::vector<std::string> lines = test::SplitCrLf(ReadFile(dir / "out"));
    ASSERT_GT(lines.size(), 1u) << NativeText(rest);
    EXPECT_EQ(lines[0], NativeText(drive) + "\\");
    // Depth 1: no line below a folder of the root.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find('\\', 3), std::string::npos) << lines[i];
    }
  }
}

TEST(WindowsTest, StatusLineIsDrawnWithTheConsolesOwnCalls) {
  TestConsole console;
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, console.Screen());
  PrintError("kestrune-cli: before\n");
  ShowStatus("\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD0\xBD\xD0\xBE: 1024");
  const std::vector<std::string> drawn = console.Lines();
  ShowStatus("\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD0\xBD\xD0\xBE: 7");
  const std::vector<std::string> redrawn = console.Lines();
  EraseStatus();
  const std::vector<std::string> erased = console.Lines();
  const int column = console.CursorColumn();
  SetStdHandle(STD_ERROR_HANDLE, error);
  // "Записано: N" over the line after the message, whatever was there before.
  EXPECT_EQ(drawn, (std::vector<std::string>{"kestrune-cli: before", "Записано: 1024"}));
  EXPECT_EQ(redrawn, (std::vector<std::string>{"kestrune-cli: before", "Записано: 7"}));
  EXPECT_EQ(erased, (std::vector<std::string>{"kestrune-cli: before", ""}));
  EXPECT_EQ(column, 0);
}

TEST(WindowsTest, LiveCountLeavesNothingInTheConsole) {
  TempDir dir;
  // More than a thousand entries: the count is drawn after the first thousand.
  for (int i = 0; i < 3000; ++i) dir.MakeFile("many/file" + std::to_string(i));
  TestConsole console;
  const auto process = StartCli(
      L"--flat -o \"" + WideText(dir / "out.txt") + L"\" \"" + WideText(dir / "many") + L"\"",
      console.Screen(), console.Screen());
  ASSERT_TRUE(process.has_value());
  EXPECT_EQ(ExitStatusOf(*process), 0u);
  EXPECT_EQ(test::SplitCrLf(ReadFile(dir / "out.txt")).size(), 3001u);
  for (const std::string& line : console.Lines()) EXPECT_EQ(line, "");
  EXPECT_EQ(console.CursorColumn(), 0);
}

}  // namespace
}  // namespace kestrune
