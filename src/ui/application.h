// What the program sets on its application object before the window is made.
#pragma once

#include "app/version.h"

namespace kestrune {

/// The program's title, as the taskbar, the window and the plain message box show it.
inline constexpr const char* kApplicationTitle = "Kestrune " KESTRUNE_VERSION;

/// Gives the running QApplication the program's title and icon, and makes it Russian
/// whatever the locale: the toolkit's own texts (where its Russian catalogue is installed),
/// dates and numbers.
void SetUpApplication();

}  // namespace kestrune
