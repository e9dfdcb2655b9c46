// kestrune-cli: the listing from a shell.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/cli_options.h"
#include "app/version.h"
#include "listing/listing_run.h"
#include "listing/start_values.h"
#include "platform/code_page.h"
#include "platform/process_setup.h"
#include "platform/system_error.h"

namespace kestrune {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kExitUsage = 2;
constexpr int kExitWriteError = 1;
constexpr int kExitInterrupted = 130;
// The status of a filter ended by SIGPIPE (128 + 13), which a shell's pipeline expects of
// one whose reader has gone.
constexpr int kExitReaderGone = 141;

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

// A path in a message: by the text rules of the listing; standard output by its name.
std::string Subject(const std::string& path) {
  return path.empty() ? "стандартный вывод" : NameForMessage(path);
}

// Tells of `failure` on standard error, "kestrune-cli: ПУТЬ: причина" a line; nothing when
// the reader of standard output has gone, as a filter then ends quietly.
void PrintFailure(const RunFailure& failure) {
  const auto print = [](const std::string& subject, const std::string& reason) {
    std::fprintf(stderr, "kestrune-cli: %s: %s\n", subject.c_str(), reason.c_str());
  };
  switch (failure.Outcome) {
    case RunOutcome::ReaderGone:
      break;
    case RunOutcome::FoldersNotRead:
      for (const FolderNotRead& folder : failure.Folders) {
        print(NameForMessage(folder.Path),
              "содержимого папки нет в списке: " + (folder.ErrorCode != 0
                                                        ? ErrorText(folder.ErrorCode)
                                                        : "не хватило ресурсов системы"));
      }
      break;
    case RunOutcome::WriteFailed:
      print(Subject(failure.Path), "ошибка записи: " + ErrorText(failure.ErrorCode));
      break;
    default:
      print(Subject(failure.Path), ErrorText(failure.ErrorCode));
      break;
  }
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
  void ShowFailure(const RunFailure& failure) override {
    EraseProgress();
    PrintFailure(failure);
  }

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

// Writes `text` on standard output and closes it; 0, or the error code of the write that
// failed.
int PrintAndClose(const std::string& text) {
  const int error = std::fputs(text.c_str(), stdout) >= 0 ? 0 : errno;
  if (std::fclose(stdout) != 0 && error == 0) return errno;
  return error;
}

// Prints --version, or else --help; the exit status.
int PrintInformation(const CommandLine& line) {
  const int error =
      PrintAndClose(line.ShowVersion ? "kestrune-cli " KESTRUNE_VERSION "\n" : CliUsage());
  if (error == 0) return 0;
  if (error == EPIPE) return kExitReaderGone;
  PrintFailure(
      {.Outcome = RunOutcome::WriteFailed, .Text = kWriteErrorMessage, .ErrorCode = error});
  return kExitWriteError;
}

int Main(int argc, char** argv) {
  PrepareProcess();
  // Name order follows the user's collation; nothing else of the locale applies.
  std::setlocale(LC_COLLATE, "");
  CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // --version and --help answer whatever else the line holds, as in GNU programs.
  if (line.ShowHelp || line.ShowVersion) return PrintInformation(line);
  if (!line.Error.empty()) {
    std::fprintf(stderr, "kestrune-cli: %s\nПодробнее: kestrune-cli --help\n", line.Error.c_str());
    return kExitUsage;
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
  ReadAheadBudget budget;
  // Reading ahead pays only where folders are slow to read; tests make it read ahead on
  // any file system.
  if (const char* readAhead = std::getenv("KESTRUNE_READ_AHEAD");
      readAhead != nullptr && std::string_view(readAhead) == "always") {
    budget.SlowReadNanos = 0;
  }
  run.SetJobs(line.Jobs, budget);
  host.Attach(run);
  const RunOutcome outcome = run.ButtonStartClick(line.Controls);
  // The run leaves standard output open; some file systems report a failed write only
  // when the file is closed, so a listing there is a success only once it is closed.
  const bool written = outcome == RunOutcome::Listed || outcome == RunOutcome::Aborted;
  if (written && line.Controls.ResultFile.empty() && close(STDOUT_FILENO) != 0) {
    host.ShowFailure(
        {.Outcome = RunOutcome::WriteFailed, .Text = kWriteErrorMessage, .ErrorCode = errno});
    return kExitWriteError;
  }
  return ExitStatus(outcome);
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  return kestrune::Main(argc, argv);
}
