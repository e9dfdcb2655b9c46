// The window's message boxes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace kestrune {

/// A modal box captioned "Ошибка" with the error icon and one OK button. Returns when the
/// user has closed it. `text` is UTF-8.
void ShowErrorBox(HWND owner, const std::string& text);

/// The plain modal box captioned with the program's title: no icon, one OK button that
/// Enter and Esc both press.
void ShowPlainMessage(HWND owner, const std::string& text);

/// The box for an exception that escaped a handler: captioned with the program's title,
/// with the error icon.
void ShowException(HWND owner, const std::string& text);

/// Runs one event handler of the window `owner`. An exception that escapes it is shown with
/// ShowException and goes no further, so the window goes on.
void RunGuarded(HWND owner, const std::function<void()>& handler);

}  // namespace kestrune
