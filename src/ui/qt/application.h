// What the program sets on its application object before the window is made.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "ui/form_description.h"

namespace kestrune {

/// Gives the running QApplication the program's title and icon, and makes it Russian
/// whatever the locale: the toolkit's own texts (where its Russian catalogue is installed),
/// dates and numbers. The toolkit keeps nothing of the user's: its file dialogs' history,
/// last folder and view are forgotten with the dialog, never written to the user's
/// settings.
void SetUpApplication();

/// While it lives, the toolkit's D-Bus library starts no session bus where there is none
/// (DBUS_SESSION_BUS_ADDRESS unset and no bus at $XDG_RUNTIME_DIR/bus): the accessibility
/// bridge would have it run dbus-launch, whose dbus-launch and dbus-daemon outlive the
/// window. The library reads the address once, when the toolkit first asks for the bus,
/// which the window's start-up does: construct the QApplication and show the window inside
/// its life, and end it from the event loop. The programs started from the window get the
/// environment as it was.
class StartWithoutSessionBus {
 public:
  StartWithoutSessionBus();
  ~StartWithoutSessionBus();
  StartWithoutSessionBus(const StartWithoutSessionBus&) = delete;
  StartWithoutSessionBus& operator=(const StartWithoutSessionBus&) = delete;

 private:
  bool m_active = false;
};

/// While it lives, the toolkit's start-up looks for no runtime folder of its own making:
/// where XDG_RUNTIME_DIR is unset, the toolkit (before Qt 6.5) looks for a Flatpak marker
/// in the runtime folder while the QApplication is constructed, and would warn on standard
/// error and make /tmp/runtime-USER to look in. Construct the QApplication inside its life
/// and end it right after; no other thread of the program may be running meanwhile.
class StartWithoutRuntimeFolder {
 public:
  StartWithoutRuntimeFolder();
  ~StartWithoutRuntimeFolder();
  StartWithoutRuntimeFolder(const StartWithoutRuntimeFolder&) = delete;
  StartWithoutRuntimeFolder& operator=(const StartWithoutRuntimeFolder&) = delete;

 private:
  bool m_active = false;
  bool m_hadTempFolder = false;
  QByteArray m_tempFolder;
  QtMessageHandler m_previousHandler = nullptr;
};

}  // namespace kestrune
