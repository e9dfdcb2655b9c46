// Starts a command line as the shell does for an Explorer entry (CreateProcessW with the line
// exactly as given), and tells what the program showed: when kestrune's window appears, the
// text of its start-folder field ("start folder: TEXT", UTF-8), and the window is then
// closed; else nothing. Exits with the program's exit status.
//   start_command "COMMAND LINE"
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ui/form_description.h"

namespace {

constexpr int kFirstControlId = 100;  // the window's first control identifier
constexpr auto kDeadline = std::chrono::seconds(60);

struct Search {
  DWORD Process;
  HWND Found;
};

BOOL CALLBACK FindWindowOfProcess(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (process != search->Process || std::wstring(className) != L"TFormMain" ||
      !IsWindowVisible(window)) {
    return TRUE;
  }
  search->Found = window;
  return FALSE;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(std::size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr,
                      nullptr);
  return bytes;
}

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
  Search search{program.dwProcessId, nullptr};
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (WaitForSingleObject(program.hProcess, 100) == WAIT_TIMEOUT) {
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    if (search.Found != nullptr || std::chrono::steady_clock::now() > deadline) break;
  }
  if (search.Found != nullptr) {
    HWND field = GetDlgItem(search.Found, kFirstControlId + int(kestrune::ControlId::EditStartDir));
    // Another process's field answers WM_GETTEXT alone.
    std::wstring text(std::size_t(SendMessageW(field, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(std::size_t(
        SendMessageW(field, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    std::printf("start folder: %s\n", Utf8(text).c_str());
    std::fflush(stdout);
    PostMessageW(search.Found, WM_CLOSE, 0, 0);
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
