// What a screen reader hears of kestrune.exe's window: starts the real program, finds its
// window, and asks Windows' accessibility interface (AccessibleObjectFromWindow with
// OBJID_CLIENT, get_accName of CHILDID_SELF) for the name of every control that takes the
// focus and of both browse buttons. Each must be the name of the window's description: a
// field its label's caption, a browse button what it does, every other control its caption.
//   accessible_names_probe KESTRUNE.EXE
// Prints one line a control (UTF-8), and "all names right" with status 0 when each is right.
#include <windows.h>

#include <oleacc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/wide_path_windows.h"
#include "ui/form_description.h"
#include "windows/program_window.h"

namespace {

using kestrune::ControlId;

constexpr int kFirstControlId = 100;  // the window's first control identifier
constexpr auto kWindowDeadline = std::chrono::seconds(60);

struct Children {
  std::vector<HWND> All;
};

BOOL CALLBACK CollectChild(HWND window, LPARAM lParam) {
  reinterpret_cast<Children*>(lParam)->All.push_back(window);
  return TRUE;
}

// The accessible name of `window`'s client object, or a text that says why there is none.
std::wstring AccessibleNameOf(HWND window) {
  IAccessible* accessible = nullptr;
  const HRESULT found = AccessibleObjectFromWindow(
      window, DWORD(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void**>(&accessible));
  if (FAILED(found)) {
    wchar_t text[64];
    wsprintfW(text, L"<no accessible object: %08lx>", static_cast<unsigned long>(found));
    return text;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT result = accessible->get_accName(self, &name);
  accessible->Release();
  if (result != S_OK || name == nullptr) return L"<no name>";
  std::wstring text(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

// The browse button over `field`: a button without an identifier inside the field's place.
HWND BrowseButtonOf(HWND field, const std::vector<HWND>& children) {
  RECT fieldPlace{};
  GetWindowRect(field, &fieldPlace);
  for (HWND child : children) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (GetDlgCtrlID(child) != 0 || lstrcmpiW(className, L"Button") != 0) continue;
    RECT place{};
    GetWindowRect(child, &place);
    POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    if (PtInRect(&fieldPlace, middle)) return child;
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: accessible_names_probe KESTRUNE.EXE\n", stderr);
    return 2;
  }
  std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION program{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &program)) {
    std::fprintf(stderr, "accessible_names_probe: can't start the program (%lu)\n", GetLastError());
    return 1;
  }
  WaitForInputIdle(program.hProcess, 60000);
  HWND window = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kWindowDeadline;
  while (window == nullptr && std::chrono::steady_clock::now() < deadline) {
    window = kestrune::test::MainWindowOf(program.dwProcessId);
    if (window == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (window == nullptr) {
    std::fputs("accessible_names_probe: the window did not appear\n", stderr);
    TerminateProcess(program.hProcess, 1);
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Children children;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));

  struct Expected {
    std::string Member;
    HWND Window;
    std::string Name;
  };
  std::vector<Expected> expected;
  for (ControlId id : kestrune::TabSequence()) {
    HWND control = nullptr;
    for (HWND child : children.All) {
      if (GetDlgCtrlID(child) == kFirstControlId + int(id)) control = child;
    }
    expected.push_back({kestrune::Described(id).Member, control, kestrune::AccessibleName(id)});
  }
  const auto field = [&](ControlId id) { return GetDlgItem(window, kFirstControlId + int(id)); };
  expected.push_back({"EditStartDir's browse button",
                      BrowseButtonOf(field(ControlId::EditStartDir), children.All),
                      kestrune::kBrowseFolderName});
  expected.push_back({"EditResultFile's browse button",
                      BrowseButtonOf(field(ControlId::EditResultFile), children.All),
                      kestrune::kBrowseFileName});

  int wrong = 0;
  for (const Expected& control : expected) {
    const std::string name = control.Window != nullptr
                                 ? kestrune::NativeText(AccessibleNameOf(control.Window))
                                 : "<no control>";
    const bool right = name == control.Name;
    if (!right) ++wrong;
    std::printf("%s %s: \"%s\"%s%s%s\n", right ? "ok  " : "FAIL", control.Member.c_str(),
                name.c_str(), right ? "" : " (expected \"", right ? "" : control.Name.c_str(),
                right ? "" : "\")");
  }
  CoUninitialize();
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(program.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(program.hProcess, 1);
  }
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  if (wrong != 0) {
    std::printf("%d names wrong\n", wrong);
    return 1;
  }
  std::puts("all names right");
  return 0;
}
