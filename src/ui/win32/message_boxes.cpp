#include "ui/win32/message_boxes.h"

#include <exception>
#include <new>

#include "platform/wide_path_windows.h"
#include "ui/form_description.h"

namespace kestrune {

void ShowErrorBox(HWND owner, const std::string& text) {
  MessageBoxW(owner, WideText(text).c_str(), WideText(kErrorBoxCaption).c_str(),
              MB_OK | MB_ICONERROR);
}

void ShowPlainMessage(HWND owner, const std::string& text) {
  MessageBoxW(owner, WideText(text).c_str(), WideText(kApplicationTitle).c_str(), MB_OK);
}

void RunGuarded(HWND owner, const std::function<void()>& handler) {
  const auto show = [owner](const std::string& text) {
    MessageBoxW(owner, WideText(text).c_str(), WideText(kApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR);
  };
  // Nothing may leave a window procedure by an exception: the system's frames lie between
  // it and the message loop.
  try {
    handler();
  } catch (const std::bad_alloc&) {
    show("Не хватает памяти");
  } catch (const std::exception& error) {
    show(error.what());
  } catch (...) {
    show("Неизвестная ошибка");
  }
}

}  // namespace kestrune
