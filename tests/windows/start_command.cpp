// Starts a command line as the shell does for an Explorer entry (CreateProcessW with the line
// exactly as given), or a shortcut as the Start menu does (its program, arguments and working
// folder), and tells what the program showed: when kestrune's window appears, the text of its
// start-folder field ("start folder: TEXT", UTF-8), and the window is then closed, after a
// click on Start and the run's end with --press-start; else nothing. Exits with the program's
// exit status.
//   start_command [--press-start] "COMMAND LINE"
//   start_command [--press-start] --shortcut FILE.lnk
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/wide_path_windows.h"
#include "ui/form_description.h"
#include "windows/program_window.h"

namespace {

constexpr int kFirstControlId = 100;  // the window's first control identifier
constexpr auto kDeadline = std::chrono::seconds(60);

struct Start {
  std::wstring CommandLine;
  std::wstring WorkingFolder;  // empty: this program's own
};

// What the shortcut in `file` starts, read as the shell reads it.
std::optional<Start> FromShortcut(const std::wstring& file) {
  if (FAILED(CoInitialize(nullptr))) return std::nullopt;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return std::nullopt;
  }
  IPersistFile* persist = nullptr;
  std::optional<Start> start;
  wchar_t path[MAX_PATH] = {};
  wchar_t arguments[1024] = {};
  wchar_t folder[MAX_PATH] = {};
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->Load(file.c_str(), STGM_READ)) &&
      SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)) &&
      SUCCEEDED(link->GetArguments(arguments, 1024)) &&
      SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH))) {
    std::wstring line = L"\"" + std::wstring(path) + L"\"";
    if (arguments[0] != L'\0') line += L" " + std::wstring(arguments);
    start = Start{line, folder};
  }
  if (persist != nullptr) persist->Release();
  link->Release();
  return start;
}

std::wstring FieldText(HWND window, kestrune::ControlId id) {
  HWND field = GetDlgItem(window, kFirstControlId + int(id));
  // Another process's field answers WM_GETTEXT alone.
  std::wstring text(std::size_t(SendMessageW(field, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(std::size_t(
      SendMessageW(field, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int next = 1;
  const bool pressStart = next < argc && std::wstring(argv[next]) == L"--press-start";
  if (pressStart) ++next;
  const bool shortcut = next < argc && std::wstring(argv[next]) == L"--shortcut";
  if (shortcut) ++next;
  if (argc != next + 1) {
    std::fputs("usage: start_command [--press-start] [--shortcut] \"COMMAND LINE\"|FILE.lnk\n",
               stderr);
    return 2;
  }
  const std::optional<Start> start = shortcut ? FromShortcut(argv[next]) : Start{argv[next], {}};
  if (!start) {
    std::fputs("start_command: can't read the shortcut\n", stderr);
    return 2;
  }
  std::wstring commandLine = start->CommandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION program{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      start->WorkingFolder.empty() ? nullptr : start->WorkingFolder.c_str(),
                      &startup, &program)) {
    std::fprintf(stderr, "start_command: can't start it (%lu)\n", GetLastError());
    return 2;
  }
  // The program ends by itself, or shows its window.
  HWND window = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (WaitForSingleObject(program.hProcess, 100) == WAIT_TIMEOUT) {
    window = kestrune::test::MainWindowOf(program.dwProcessId);
    if (window != nullptr || std::chrono::steady_clock::now() > deadline) break;
  }
  if (window != nullptr) {
    const std::wstring text = FieldText(window, kestrune::ControlId::EditStartDir);
    std::printf("start folder: %s\n", kestrune::NativeText(text).c_str());
    std::fflush(stdout);
    if (pressStart) {
      // The close waits for the run's end, as a user's would.
      const int id = kFirstControlId + int(kestrune::ControlId::ButtonStart);
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(program.hProcess, 30000) != WAIT_OBJECT_0) {
    std::fputs("start_command: the program did not end\n", stderr);
    TerminateProcess(program.hProcess, 1);
    return 2;
  }
  DWORD status = 0;
  GetExitCodeProcess(program.hProcess, &status);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  return int(status);
}
