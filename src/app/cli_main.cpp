// kestrune-cli: the listing from a shell.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cli_options.h"
#include "app/version.h"
#include "listing/listing_run.h"
#include "listing/start_values.h"
#include "platform/process_setup.h"

namespace kestrune {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kExitUsage = 2;
constexpr int kExitWriteError = 1;
constexpr int kExitInterrupted = 130;

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
  g_interrupted = 1;
}

// True when the listing goes to the terminal that standard error shows on, where a live
// count would be drawn into the listing's lines.
bool ListingGoesToTheTerminalOfStandardError(const std::string& resultFile) {
  struct stat error;
  struct stat listing;
  if (fstat(STDERR_FILENO, &error) != 0 || !S_ISCHR(error.st_mode)) return false;
  const int found =
      resultFile.empty() ? fstat(STDOUT_FILENO, &listing) : stat(resultFile.c_str(), &listing);
  if (found != 0 || !S_ISCHR(listing.st_mode)) return false;
  // /dev/tty is the process's own terminal, whichever it is.
  return listing.st_rdev == error.st_rdev || listing.st_rdev == makedev(5, 0);
}

// The terminal's side of a run: messages on standard error, Ctrl+C as the Abort button,
// and a live count of the lines written when standard error is a terminal that the
// listing does not go to.
class TerminalHost : public ListingHost {
 public:
  explicit TerminalHost(const std::string& resultFile)
      : m_showProgress(isatty(STDERR_FILENO) == 1 &&
                       !ListingGoesToTheTerminalOfStandardError(resultFile)) {}

  void Attach(ListingRun& run) { m_run = &run; }

  void SetStartEnabled(bool) override {}
  void SetAbortEnabled(bool running) override {
    if (!running) EraseProgress();
  }
  void ShowErrorBox(const std::string& text) override { Report(text); }
  void ShowMessage(const std::string& text) override { Report(text); }

  void ProcessMessages() override {
    if (g_interrupted && !m_abortSent) {
      m_abortSent = true;
      m_run->ButtonAbortClick();
    }
    // Look at the clock only now and then: this runs after every entry.
    if (m_showProgress && (++m_calls & 1023) == 0) ShowProgress();
  }

 private:
  static long Milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
  }

  void ShowProgress() {
    const long now = Milliseconds();
    if (now - m_lastShown < 100) return;
    m_lastShown = now;
    std::fprintf(stderr, "\rЗаписано строк: %llu",
                 static_cast<unsigned long long>(m_run->LinesWritten()));
    std::fflush(stderr);
    m_progressShown = true;
  }

  void EraseProgress() {
    if (!m_progressShown) return;
    std::fputs("\r\033[K", stderr);
    m_progressShown = false;
  }

  void Report(const std::string& text) {
    EraseProgress();
    std::fprintf(stderr, "kestrune-cli: %s\n", text.c_str());
  }

  ListingRun* m_run = nullptr;
  const bool m_showProgress;
  bool m_progressShown = false;
  bool m_abortSent = false;
  unsigned m_calls = 0;
  long m_lastShown = 0;
};

int ExitStatus(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Listed:
      return 0;
    case RunOutcome::Aborted:
      return kExitInterrupted;
    case RunOutcome::WriteFailed:
    case RunOutcome::FoldersNotRead:
      return kExitWriteError;
    case RunOutcome::BadDepthLimit:
    case RunOutcome::NoStartFolder:
    case RunOutcome::OpenFailed:
      break;
  }
  return kExitUsage;
}

// Writes `text` on standard output and closes it; false when it did not all get there.
bool PrintAndClose(const std::string& text) {
  const bool printed = std::fputs(text.c_str(), stdout) >= 0;
  return std::fclose(stdout) == 0 && printed;
}

int Main(int argc, char** argv) {
  PrepareProcess();
  // Name order follows the user's collation; nothing else of the locale applies.
  std::setlocale(LC_COLLATE, "");
  CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.Error.empty()) {
    std::fprintf(stderr, "kestrune-cli: %s\nПодробнее: kestrune-cli --help\n", line.Error.c_str());
    return kExitUsage;
  }
  if (line.ShowHelp || line.ShowVersion) {
    if (!PrintAndClose(line.ShowHelp ? CliUsage() : "kestrune-cli " KESTRUNE_VERSION "\n")) {
      std::fprintf(stderr, "kestrune-cli: %s\n", kWriteErrorMessage);
      return kExitWriteError;
    }
    return 0;
  }
  if (line.Controls.StartDir.empty()) line.Controls.StartDir = CurrentFolder();
  if (line.Controls.MaxLevel.empty()) line.Controls.MaxLevel = std::to_string(kDefaultMaxLevel);

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the program at once
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  TerminalHost host(line.Controls.ResultFile);
  ListingRun run(host, kBufferSize);
  run.SetJobs(line.Jobs);
  host.Attach(run);
  const RunOutcome outcome = run.ButtonStartClick(line.Controls);
  // The run leaves standard output open; some file systems report a failed write only
  // when the file is closed, so a listing there is a success only once it is closed.
  const bool written = outcome == RunOutcome::Listed || outcome == RunOutcome::Aborted;
  if (written && line.Controls.ResultFile.empty() && close(STDOUT_FILENO) != 0) {
    host.ShowErrorBox(kWriteErrorMessage);
    return kExitWriteError;
  }
  return ExitStatus(outcome);
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  const int status = kestrune::Main(argc, argv);
  // A thread that reading ahead left waiting for a file system that does not answer ends
  // by itself when its call returns. The program does not wait for it, and ends without
  // the destructors of static objects that the thread might still reach; its outputs are
  // closed already, the rest of its buffers is flushed here.
  if (kestrune::ReadAheadThreadsRunning() > 0) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
