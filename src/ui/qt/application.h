// What the program sets on its application object before the window is made.
#pragma once

#include "ui/form_description.h"

namespace kestrune {

/// Gives the running QApplication the program's title and icon, and makes it Russian
/// whatever the locale: the toolkit's own texts (where its Russian catalogue is installed),
/// dates and numbers.
void SetUpApplication();

}  // namespace kestrune
