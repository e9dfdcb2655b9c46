// The console side of kestrune-cli: its messages, its outputs and Ctrl+C.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

/// Writes UTF-8 `text` to standard error so that it reads right there: on Windows as
/// UTF-16 to a console; redirected, in the console's output code page while the process has
/// a console, else as UTF-8.
void PrintError(std::string_view text);

/// Writes UTF-8 `text` to standard output as PrintError does and closes it; 0, or the
/// platform's error code of the write that failed.
int PrintAndCloseOutput(std::string_view text);

/// Closes standard output; 0, or the platform's error code of a failed write that the system
/// reports then.
int CloseStandardOutput();

/// Whether a live count may be drawn on standard error with ShowStatus: it is a terminal (a
/// console), and the listing (`resultFile`, empty for standard output) does not go to the
/// same terminal.
bool CanShowProgress(const std::string& resultFile);

/// Whether the listing (`resultFile`, empty for standard output) goes to a terminal or a
/// console, which shows UTF-8 text, before the result file is opened.
bool OutputIsTerminal(const std::string& resultFile);
/// Makes the terminal or console of the listing show colour sequences (on Windows, virtual
/// terminal processing); false where it can't, and then the names are written plain. A
/// file or a pipe takes the sequences as they are: true.
bool PrepareColorOutput(const std::string& resultFile);
/// Draws UTF-8 `text`, a short line, over the line of standard error that the cursor is on
/// (a terminal or a console: see CanShowProgress).
void ShowStatus(std::string_view text);

/// Clears the line that ShowStatus drew and leaves the cursor at its start.
void EraseStatus();

/// From now on the first Ctrl+C only sets InterruptRequested(); a second one ends the
/// program at once. On Linux SIGTERM and SIGHUP (a service manager, `timeout`, a terminal
/// that was closed) count as Ctrl+C, and a signal that the program was started with
/// ignored (nohup, a background job of a script) stays ignored.
void CatchInterrupt();
bool InterruptRequested();

/// When a signal set InterruptRequested(), ends the program by that signal, its default
/// action restored, so that the shell that started it sees it stopped as a program that
/// took the signal (and stops its loop or script); otherwise returns. Call it once the
/// result file is closed. On Windows it returns: the exit code tells of Ctrl+C.
void EndByInterruptSignal();

}  // namespace kestrune
