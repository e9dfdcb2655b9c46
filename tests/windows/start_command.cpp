// Starts a command line as the shell does for an Explorer entry (CreateProcessW with the line
// exactly as given), and tells what the program showed: when kestrune's window appears, the
// text of its start-folder field ("start folder: TEXT", UTF-8), and the window is then
// closed; else nothing. Exits with the program's exit status.
//   start_command "COMMAND LINE"
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/wide_path_windows.h"
#include "ui/form_description.h"
#include "windows/program_window.h"

namespace {

constexpr int kFirstControlId = 100;  // the window's first control identifier
constexpr auto kDeadline = std::chrono::seconds(60);

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: start_command \"COMMAND LINE\"\n", stderr);
    return 2;
  }
  std::wstring commandLine = argv[1];
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION program{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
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
    HWND field = GetDlgItem(window, kFirstControlId + int(kestrune::ControlId::EditStartDir));
    // Another process's field answers WM_GETTEXT alone.
    std::wstring text(std::size_t(SendMessageW(field, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(std::size_t(
        SendMessageW(field, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    std::printf("start folder: %s\n", kestrune::NativeText(text).c_str());
    std::fflush(stdout);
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
