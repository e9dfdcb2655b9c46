#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/wide_path_windows.h"
#include "test_support.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

std::string NativeOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// The program under test, built on Linux and run under wine, which shows the Linux root as
// drive Z:.
std::wstring ProgramPath(std::string path) {
  if (path.starts_with("/")) path = "Z:" + path;
  return WideText(Native(path));
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

const char* const kNullDevice = "NUL";

bool SetModified(const std::string& path, std::int64_t seconds) {
  const HANDLE file = CreateFileW(
      WideText(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(seconds * 10'000'000 + 116'444'736'000'000'000);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  const bool set = SetFileTime(file, nullptr, nullptr, &time) != 0;
  CloseHandle(file);
  return set;
}

bool MakeFifo(const std::string&) {
  return false;
}

TempDir::TempDir() : TempDir(NativeOf(fs::temp_directory_path())) {}

TempDir::TempDir(const std::string& parent) {
  std::mt19937_64 random(std::random_device{}() ^ GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path =
        PathOf(parent) / ("kestrune-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    if (fs::create_directory(path, error)) {
      m_path = NativeOf(path);
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
  std::error_code error;
  fs::remove_all(PathOf(m_path), error);
}

std::string TempDir::MakeLink(const std::string& relative, const std::string& target) const {
  const std::string path = *this / relative;
  const fs::path link = PathOf(path);
  const fs::path to = PathOf(Native(target));
  std::error_code error;
  const DWORD kind =
      fs::is_directory(link.parent_path() / to, error) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  if (!CreateSymbolicLinkW(link.c_str(), to.c_str(),
                           kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    throw std::runtime_error("symlink " + path + ": error " + std::to_string(GetLastError()));
  }
  // wine says yes and makes nothing.
  if (!FileExists(path)) throw std::runtime_error("symlink " + path + ": the system made none");
  return path;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(PathOf(path), error));
}

ProgramResult RunCli(const std::vector<std::string>& arguments, const std::string& workDir,
                     const std::string& standardOutput) {
  TempDir capture;
  const std::string outPath = standardOutput.empty() ? capture / "out" : standardOutput;
  const std::string errPath = capture / "err";
  const std::wstring program = ProgramPath(KESTRUNE_CLI_PATH);
  std::wstring commandLine = Quoted(program);
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(WideText(argument));

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = Inheritable(WideText(outPath), GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = Inheritable(WideText(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  const std::wstring directory = WideText(NativeOf(fs::absolute(PathOf(workDir))));
  PROCESS_INFORMATION process{};
  ProgramResult result;
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     directory.c_str(), &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    result.ExitStatus = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (standardOutput.empty()) result.Out = ReadFile(outPath);
  result.Err = ReadFile(errPath);
  return result;
}

CliLanguage::CliLanguage(const std::string& language) {
  // The programs the tests start inherit the process's environment; LANGUAGE comes first.
  const char* value = std::getenv("LANGUAGE");
  m_saved.push_back({"LANGUAGE", value != nullptr, value != nullptr ? value : ""});
  _putenv_s("LANGUAGE", language.c_str());
}

CliLanguage::~CliLanguage() {
  for (const Saved& saved : m_saved)
    _putenv_s(saved.Name.c_str(), saved.Set ? saved.Value.c_str() : "");
}

}  // namespace kestrune::test
