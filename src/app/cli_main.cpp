// kestrune-cli: the listing from a shell.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/cli_options.h"
#include "listing/listing_run.h"
#include "listing/program_exit.h"
#include "listing/start_values.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/process_setup.h"
#include "platform/system_error.h"
#include "platform/threads.h"
#include "platform/translation.h"
#include "version.h"

namespace kestrune {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kExitUsage = 2;
constexpr int kExitWriteError = 1;
constexpr int kExitInterrupted = 130;
// The status of a filter ended by SIGPIPE (128 + 13), which a shell's pipeline expects of
// one whose reader has gone.
constexpr int kExitReaderGone = 141;

// A path in a message: by the text rules of the listing; standard output by its name.
std::string Subject(const std::string& path) {
  return path.empty() ? _("standard output") : NameForMessage(path);
}

// The command line's words for the two refusals of a run that the window shows in a box.
std::string CliText(const std::string& windowText) {
  if (windowText == kDepthLimitMessage) {
    return Format(_("the depth must be an integer from 1 to %s"), {std::to_string(kDeepestLevel)});
  }
  if (windowText == kNoStartFolderMessage) return _("no folder to start from");
  return windowText;
}

// What a folder's line lacks, and why.
std::string Why(const FolderNotRead& folder) {
  using Reason = FolderNotRead::Reason;
  const auto error = [&](const char* unknown) {
    return folder.ErrorCode != 0 ? ErrorText(folder.ErrorCode) : std::string(_(unknown));
  };
  switch (folder.Why) {
    case Reason::NoResources:
      return Format(_("folder contents missing from the listing: %s"),
                    {error(N_("out of system resources"))});
    case Reason::Unreadable:
      return error(N_("cannot open folder"));
    case Reason::ReadStopped:
      break;
  }
  return Format(_("rest of folder contents missing from the listing: read error: %s"),
                {error(N_("reason unknown"))});
}

// Tells of `failure` on standard error, "kestrune-cli: PATH: reason" a line; nothing when
// the reader of standard output has gone, as a filter then ends quietly.
void PrintFailure(const RunFailure& failure) {
  const auto print = [](const std::string& subject, const std::string& reason) {
    PrintError("kestrune-cli: " + subject + ": " + reason + "\n");
  };
  switch (failure.Outcome) {
    case RunOutcome::ReaderGone:
      break;
    case RunOutcome::FoldersNotRead:
      for (const FolderNotRead& folder : failure.Folders)
        print(NameForMessage(folder.Path), Why(folder));
      break;
    case RunOutcome::WriteFailed:
      if (failure.Text == kSpoolWriteErrorMessage) {
        print(NameForMessage(failure.Path),
              Format(_("write error in the temporary file: %s"), {ErrorText(failure.ErrorCode)}));
        break;
      }
      print(Subject(failure.Path), Format(_("write error: %s"), {ErrorText(failure.ErrorCode)}));
      break;
    case RunOutcome::OutOfMemory:
      print(Subject(failure.Path), _("listing incomplete: out of memory"));
      break;
    case RunOutcome::OpenFailed:
      // --du to a pipe or a terminal, whose listing a temporary file holds back.
      if (failure.Text == kSpoolFailedMessage) {
        print(NameForMessage(failure.Path),
              Format(_("cannot create a temporary file: %s"), {ErrorText(failure.ErrorCode)}));
        break;
      }
      print(Subject(failure.Path), ErrorText(failure.ErrorCode));
      break;
    default:
      print(Subject(failure.Path), ErrorText(failure.ErrorCode));
      break;
  }
}

// Tells of what the rules of entry selection met, a line each; true when there was anything.
bool PrintFilterNotices(const std::vector<FilterNotice>& notices) {
  for (const FilterNotice& notice : notices) {
    const std::string reason =
        notice.What == FilterNotice::Kind::LinkCycle
            ? std::string(_("a link to a folder on its own path (a cycle): not entered"))
            : Format(_("not read, its rules are not applied: %s"), {ErrorText(notice.ErrorCode)});
    PrintError("kestrune-cli: " + NameForMessage(notice.Path) + ": " + reason + "\n");
  }
  return !notices.empty();
}

// The terminal's side of a run: messages on standard error, Ctrl+C as the Abort button,
// and a live count of the lines written when standard error is a terminal that the
// listing does not go to.
class TerminalHost : public ListingHost {
 public:
  explicit TerminalHost(const std::string& resultFile)
      : m_showProgress(CanShowProgress(resultFile)) {}

  void Attach(ListingRun& run) { m_run = &run; }

  void SetStartEnabled(bool) override {}
  void SetAbortEnabled(bool running) override {
    if (!running) EraseProgress();
  }
  void ShowErrorBox(const std::string& text) override { Report(CliText(text)); }
  void ShowMessage(const std::string& text) override { Report(CliText(text)); }
  void ShowFailure(const RunFailure& failure) override {
    EraseProgress();
    PrintFailure(failure);
  }

  void ProcessMessages() override {
    if (!m_abortSent && InterruptRequested()) {
      m_abortSent = true;
      // Gone before the file is closed: a second Ctrl+C, which ends the program at once,
      // leaves the terminal's line clear.
      EraseProgress();
      m_run->ButtonAbortClick();
    }
    // Look at the clock only now and then: this runs after every entry.
    if (m_showProgress && !m_abortSent && (++m_calls & 1023) == 0) ShowProgress();
  }

 private:
  void ShowProgress() {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastShown < std::chrono::milliseconds(100)) return;
    m_lastShown = now;
    ShowStatus(Format(_("Lines written: %s"), {std::to_string(m_run->LinesWritten())}));
    m_progressShown = true;
  }

  void EraseProgress() {
    if (!m_progressShown) return;
    EraseStatus();
    m_progressShown = false;
  }

  void Report(const std::string& text) {
    EraseProgress();
    PrintError("kestrune-cli: " + text + "\n");
  }

  ListingRun* m_run = nullptr;
  const bool m_showProgress;
  bool m_progressShown = false;
  bool m_abortSent = false;
  unsigned m_calls = 0;
  std::chrono::steady_clock::time_point m_lastShown;
};

int ExitStatus(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Listed:
      return 0;
    case RunOutcome::Aborted:
      return kExitInterrupted;
    case RunOutcome::WriteFailed:
    case RunOutcome::FoldersNotRead:
    case RunOutcome::OutOfMemory:
      return kExitWriteError;
    case RunOutcome::ReaderGone:
      return kExitReaderGone;
    case RunOutcome::BadDepthLimit:
    case RunOutcome::NoStartFolder:
    case RunOutcome::StartFolderUnreadable:
    case RunOutcome::OpenFailed:
      break;
  }
  return kExitUsage;
}

// Prints --version, or else --help; the exit status.
int PrintInformation(const CommandLine& line) {
  const int error =
      PrintAndCloseOutput(line.ShowVersion ? "kestrune-cli " KESTRUNE_VERSION "\n" : CliUsage());
  if (error == 0) return 0;
  if (MeansReaderGone(error)) return kExitReaderGone;
  PrintFailure(
      {.Outcome = RunOutcome::WriteFailed, .Text = kWriteErrorMessage, .ErrorCode = error});
  return kExitWriteError;
}

// Checks the options of what a line tells against where the listing goes, and decides on
// colour; what is wrong, or nothing.
std::string ResolveLineChoices(CommandLine& line) {
  ControlValues& controls = line.Controls;
  const bool toTerminal = OutputIsTerminal(controls.ResultFile);
  std::string error = CheckLineChoices(controls, line.Lines, toTerminal);
  if (!error.empty()) return error;
  const char* noColor = std::getenv("NO_COLOR");
  controls.Color = ColorsNames(controls, line.Lines, toTerminal, noColor && *noColor) &&
                   PrepareColorOutput(controls.ResultFile);
  if (const char* colors = std::getenv("LS_COLORS")) controls.Colors = colors;
  return {};
}

int Main(int argc, char** argv) {
  PrepareProcess();
  // Messages speak the user's language, and name order follows the user's collation;
  // nothing else of the locale applies.
  UseUserLanguage();
  std::setlocale(LC_COLLATE, "");
  std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  std::replace_if(arguments.begin(), arguments.end(), IsHelpSwitch, std::string("--help"));
  CommandLine line = ParseCommandLine(arguments);
  // --version and --help answer whatever else the line holds, as in GNU programs.
  if (line.ShowHelp || line.ShowVersion) return PrintInformation(line);
  if (!line.Error.empty()) {
    PrintError("kestrune-cli: " + line.Error + "\n" +
               _("Try 'kestrune-cli --help' for more information.\n"));
    return kExitUsage;
  }
  if (const std::string error = ResolveLineChoices(line); !error.empty()) {
    PrintError("kestrune-cli: " + error + "\n" +
               _("Try 'kestrune-cli --help' for more information.\n"));
    return kExitUsage;
  }
  if (line.Controls.StartDir.empty()) line.Controls.StartDir = CurrentFolder();
  if (line.Controls.MaxLevel.empty()) line.Controls.MaxLevel = std::to_string(kDefaultMaxLevel);

  CatchInterrupt();

  TerminalHost host(line.Controls.ResultFile);
  ListingRun run(host, kBufferSize);
  run.SetJobs(line.Jobs);
  host.Attach(run);
  // Under a low ulimit -s the run goes to a thread with the stack it needs: the deepest walk
  // would overflow the first thread's, and after the result file was emptied.
  RunOutcome outcome = RunOutcome::OutOfMemory;
  if (!RunWithStack(kRunStackBytes, [&] { outcome = run.ButtonStartClick(line.Controls); })) {
    PrintError(std::string("kestrune-cli: ") +
               _("stack too small (ulimit -s), and no memory for a thread with a larger one\n"));
    return kExitWriteError;
  }
  // The run leaves standard output open; some file systems report a failed write only
  // when the file is closed, so a listing there is a success only once it is closed.
  const bool written = outcome == RunOutcome::Listed || outcome == RunOutcome::Aborted;
  if (written && line.Controls.ResultFile.empty()) {
    if (const int error = CloseStandardOutput(); error != 0) {
      host.ShowFailure(
          {.Outcome = RunOutcome::WriteFailed, .Text = kWriteErrorMessage, .ErrorCode = error});
      return kExitWriteError;
    }
  }
  // Folders that could not be opened are named, as find names them, and so is the status.
  const bool noticed = outcome != RunOutcome::ReaderGone && PrintFilterNotices(run.FilterNotices());
  if (outcome == RunOutcome::Listed && (noticed || !run.FoldersNotListed().empty()))
    return kExitWriteError;
  return ExitStatus(outcome);
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  int status = kestrune::kExitWriteError;
  try {
    status = kestrune::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // Before a result file was opened, or while telling of a failure. A result file that
    // was opened is closed already.
    try {
      kestrune::PrintError(std::string("kestrune-cli: ") + _("out of memory\n"));
    } catch (const std::bad_alloc&) {
      // Not even for the message: the status tells.
    }
  }
  // Stopped by a signal: the lines so far are in the closed file, and the program ends by
  // that signal, as the shell expects.
  kestrune::EndByInterruptSignal();
  kestrune::ExitProgram(status);
}
