#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/wide_path_windows.h"

namespace kestrune {
namespace {

// The arguments of `line` after its first word, as the system splits them.
std::vector<std::wstring> SplitLine(const wchar_t* line) {
  std::vector<std::wstring> words;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(line, &count);
  if (wide == nullptr) return words;
  for (int i = 1; i < count; ++i) words.emplace_back(wide[i]);
  LocalFree(wide);
  return words;
}

// "C:\" typed or pasted as a drive's path (Explorer's "Copy as path") reaches the program
// as C:" : the system reads \" as a quote that belongs to the argument, and what follows
// the drive up to the next quote, blanks included, as part of it. That argument is the
// drive's root, and the words after it are arguments again.
bool IsDriveWithQuote(const std::wstring& argument) {
  const wchar_t letter = argument.empty() ? L'\0' : (argument[0] | 0x20);
  return argument.size() >= 3 && letter >= L'a' && letter <= L'z' && argument[1] == L':' &&
         argument[2] == L'"' &&
         (argument.size() == 3 || argument[3] == L' ' || argument[3] == L'\t');
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, const char* const*) {
  std::vector<std::string> arguments;
  for (const std::wstring& word : SplitLine(GetCommandLineW())) {
    if (!IsDriveWithQuote(word)) {
      arguments.push_back(NativeText(word));
      continue;
    }
    arguments.push_back(NativeText(word.substr(0, 2) + L"\\"));
    for (const std::wstring& rest : SplitLine((L"x" + word.substr(3)).c_str())) {
      arguments.push_back(NativeText(rest));
    }
  }
  return arguments;
}

bool IsHelpSwitch(const std::string& argument) {
  return argument == "/?";
}

std::string CurrentFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return ".";
    if (length < path.size()) {
      path.resize(length);
      return NativeText(path);
    }
    path.resize(length);
  }
}

}  // namespace kestrune
