#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/wide_path_windows.h"

namespace kestrune {
namespace {

std::atomic<bool> g_interrupted = false;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// UTF-8 `text` in the output code page of the process's console, as cmd's own commands write
// to a pipe or a file, so that `more` or `type` there shows it right; UTF-8 as it is when
// the process has no console (GetConsoleOutputCP fails) or the console reads UTF-8.
std::string InConsoleCodePage(std::string_view text) {
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == 0 || codePage == CP_UTF8) return std::string(text);
  const std::wstring wide = WideText(text);
  const int wideSize = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(codePage, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string(text);
  std::string converted(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), wideSize, converted.data(), size, nullptr, nullptr);
  return converted;
}

// A console shows UTF-16 whatever its code page; a pipe or a file gets the text in the
// console's code page (see InConsoleCodePage). 0, or the error code of the write that
// failed.
DWORD WriteText(DWORD which, std::string_view utf8) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return ERROR_INVALID_HANDLE;
  if (IsConsole(handle)) {
    const std::wstring wide = WideText(utf8);
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
      return GetLastError();
    }
    return 0;
  }
  const std::string converted = InConsoleCodePage(utf8);
  std::string_view text = converted;
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(written);
  }
  return 0;
}

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second one is left to the system, which ends the program.
  return !g_interrupted.exchange(true) ? TRUE : FALSE;
}

}  // namespace

void PrintError(std::string_view text) {
  WriteText(STD_ERROR_HANDLE, text);
}

int PrintAndCloseOutput(std::string_view text) {
  const DWORD error = WriteText(STD_OUTPUT_HANDLE, text);
  const int closed = CloseStandardOutput();
  return error != 0 ? static_cast<int>(error) : closed;
}

int CloseStandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (_close(1) == 0) return 0;
  // Standard output may have no descriptor of the C library's: the handle alone.
  return CloseHandle(output) ? 0 : static_cast<int>(GetLastError());
}

bool CanShowProgress(const std::string& resultFile) {
  if (!IsConsole(GetStdHandle(STD_ERROR_HANDLE))) return false;
  // The system takes the console's names in any case ("con").
  return resultFile.empty() ? !IsConsole(GetStdHandle(STD_OUTPUT_HANDLE))
                            : _stricmp(resultFile.c_str(), "CON") != 0 &&
                                  _stricmp(resultFile.c_str(), "CONOUT$") != 0;
}

bool OutputIsTerminal(const std::string& resultFile) {
  return resultFile.empty() ? IsConsole(GetStdHandle(STD_OUTPUT_HANDLE))
                            : _stricmp(resultFile.c_str(), "CON") == 0 ||
                                  _stricmp(resultFile.c_str(), "CONOUT$") == 0;
}

bool PrepareColorOutput(const std::string& resultFile) {
  if (!resultFile.empty()) return !OutputIsTerminal(resultFile);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) return true;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The console's own calls draw the status line: "\r" and the line-erasing sequence would be
// shown as they are by a console without VT processing (wine's, and Windows' before 10).
void ShowStatus(std::string_view text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(error, &screen)) return;
  SetConsoleCursorPosition(error, {0, screen.dwCursorPosition.Y});
  const std::wstring wide = WideText(text);
  DWORD done = 0;
  WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
  // What an earlier, longer text left beyond this one.
  if (!GetConsoleScreenBufferInfo(error, &screen)) return;
  const SHORT rest = static_cast<SHORT>(screen.dwSize.X - screen.dwCursorPosition.X);
  if (rest > 0) FillConsoleOutputCharacterW(error, L' ', rest, screen.dwCursorPosition, &done);
}

void EraseStatus() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(error, &screen)) return;
  const COORD lineStart{0, screen.dwCursorPosition.Y};
  DWORD done = 0;
  FillConsoleOutputCharacterW(error, L' ', static_cast<DWORD>(screen.dwSize.X), lineStart, &done);
  SetConsoleCursorPosition(error, lineStart);
}

void CatchInterrupt() {
  SetConsoleCtrlHandler(OnControl, TRUE);
}

bool InterruptRequested() {
  return g_interrupted.load();
}

void EndByInterruptSignal() {}

}  // namespace kestrune
