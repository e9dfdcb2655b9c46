#include "ui/win32/message_boxes.h"

#include "platform/wide_path_windows.h"
#include "ui/form_description.h"
#include "ui/form_presenter.h"

namespace kestrune {

void ShowErrorBox(HWND owner, const std::string& text) {
  MessageBoxW(owner, WideText(text).c_str(), WideText(kErrorBoxCaption).c_str(),
              MB_OK | MB_ICONERROR);
}

void ShowPlainMessage(HWND owner, const std::string& text) {
  MessageBoxW(owner, WideText(text).c_str(), WideText(kApplicationTitle).c_str(), MB_OK);
}

void ShowException(HWND owner, const std::string& text) {
  MessageBoxW(owner, WideText(text).c_str(), WideText(kApplicationTitle).c_str(),
              MB_OK | MB_ICONERROR);
}

void RunGuarded(HWND owner, const std::function<void()>& handler) {
  RunGuarded(handler, [owner](const std::string& text) { ShowException(owner, text); });
}

}  // namespace kestrune
