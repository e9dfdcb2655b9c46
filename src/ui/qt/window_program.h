// The window program: the application, its one window and the event loop.
#pragma once

#include <functional>

namespace kestrune {

class TFormMain;

/// Sets up the application with the process's arguments, creates FormMain with them, runs
/// `prepare` on it (tests give the window their folders and their actions there), shows it
/// and returns when it is closed: the program's exit status.
int RunWindowProgram(int argc, char** argv, const std::function<void(TFormMain&)>& prepare = {});

}  // namespace kestrune
