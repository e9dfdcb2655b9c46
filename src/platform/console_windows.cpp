#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/console.h"
#include "platform/wide_path_windows.h"

namespace kestrune {
namespace {

std::atomic<bool> g_interrupted = false;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// A console shows UTF-16 whatever its code page; anything else gets the UTF-8 bytes.
bool WriteText(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  if (IsConsole(handle)) {
    const std::wstring wide = WideText(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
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

bool PrintAndCloseOutput(std::string_view text) {
  const bool printed = WriteText(STD_OUTPUT_HANDLE, text);
  return CloseStandardOutput() && printed;
}

bool CloseStandardOutput() {
  return _close(1) == 0;
}

bool CanShowProgress(const std::string& resultFile) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (!IsConsole(error)) return false;
  if (resultFile.empty() ? IsConsole(GetStdHandle(STD_OUTPUT_HANDLE))
                         : resultFile == "CON" || resultFile == "CONOUT$") {
    return false;
  }
  // The count is drawn over with the terminal's line-erasing sequence.
  DWORD mode = 0;
  return GetConsoleMode(error, &mode) &&
         SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void CatchInterrupt() {
  SetConsoleCtrlHandler(OnControl, TRUE);
}

bool InterruptRequested() {
  return g_interrupted.load();
}

}  // namespace kestrune
