// The window's message boxes.
#pragma once

#include <functional>

class QString;
class QWidget;

namespace kestrune {

/// A modal box captioned "Ошибка" with the critical icon and one OK button. Returns when
/// the user has closed it.
void ShowErrorBox(QWidget* parent, const QString& text);

/// The plain modal box captioned with the program's title: no icon, one OK button that
/// Enter and Esc both press.
void ShowPlainMessage(QWidget* parent, const QString& text);

/// The box for an exception that escaped a handler: captioned with the program's title,
/// with the critical icon.
void ShowException(QWidget* parent, const QString& text);

/// Runs one event handler of `window`. An exception that escapes it is shown with
/// ShowException and goes no further, so the window goes on.
void RunGuarded(QWidget* window, const std::function<void()>& handler);

}  // namespace kestrune
