// The window program: its one window and the message loop.
#pragma once

#include <functional>

namespace kestrune {

class TFormMain;

/// Sets up the controls and the shell, creates FormMain with the process's arguments, runs
/// `prepare` on it (tests give the window their folders and their actions there), shows it
/// with the system's show command and returns when it is closed: the program's exit status.
int RunWindowProgram(int showCommand, const std::function<void(TFormMain&)>& prepare = {});

}  // namespace kestrune
