#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/beyond_posix.h"
#include "platform/console.h"

namespace kestrune {
namespace {

// The signals that ask the program to stop: Ctrl+C, and those of `timeout`, a service
// manager and a terminal that was closed.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first of them that came, 0 before. Atomic: the signal may arrive on any of the
// program's threads, and the run may read it on a thread other than the first.
std::atomic<int> g_interruptedBy{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Whether the program was started with `signal` ignored.
bool Ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// A live count is on standard error's line (ShowStatus).
std::atomic<bool> g_statusShown{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

constexpr char kEraseLine[] = "\r\033[K";

void OnInterrupt(int signal) {
  const int savedErrno = errno;
  int none = 0;
  g_interruptedBy.compare_exchange_strong(none, signal, std::memory_order_relaxed);
  // The count goes at once, even while a write holds the program: a second Ctrl+C, which
  // ends it, then leaves the terminal's line clear.
  if (g_statusShown.exchange(false)) {
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, kEraseLine, sizeof kEraseLine - 1);
  }
  // A second signal, of any of them, ends the program at once. (sigaction may be called
  // in a signal handler.)
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int stop : kStopSignals) {
    struct sigaction current {};
    if (sigaction(stop, nullptr, &current) == 0 && current.sa_handler == OnInterrupt) {
      sigaction(stop, &fallback, nullptr);
    }
  }
  errno = savedErrno;
}

}  // namespace

void PrintError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int PrintAndCloseOutput(std::string_view text) {
  const int error = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : errno;
  if (std::fclose(stdout) != 0 && error == 0) return errno;
  return error;
}

int CloseStandardOutput() {
  return close(STDOUT_FILENO) == 0 ? 0 : errno;
}

bool CanShowProgress(const std::string& resultFile) {
  if (isatty(STDERR_FILENO) != 1) return false;
  struct stat error;
  struct stat listing;
  if (fstat(STDERR_FILENO, &error) != 0 || !S_ISCHR(error.st_mode)) return true;
  const int found =
      resultFile.empty() ? fstat(STDOUT_FILENO, &listing) : stat(resultFile.c_str(), &listing);
  if (found != 0 || !S_ISCHR(listing.st_mode)) return true;
  return listing.st_rdev != error.st_rdev && !IsOwnTerminal(listing.st_rdev);
}

bool OutputIsTerminal(const std::string& resultFile) {
  return resultFile.empty() && isatty(STDOUT_FILENO) == 1;
}

bool PrepareColorOutput(const std::string&) {
  return true;
}

void ShowStatus(std::string_view text) {
  // None after a signal to stop: the handler may have cleared the line.
  if (InterruptRequested()) return;
  g_statusShown.store(true);
  PrintError("\r" + std::string(text));
  // A signal that came during the write found nothing to erase yet.
  if (InterruptRequested()) EraseStatus();
}

void EraseStatus() {
  if (g_statusShown.exchange(false)) PrintError(kEraseLine);
}

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;  // a second one ends the program at once
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kStopSignals) {
    if (!Ignored(signal)) sigaction(signal, &action, nullptr);
  }
}

bool InterruptRequested() {
  return g_interruptedBy.load(std::memory_order_relaxed) != 0;
}

void EndByInterruptSignal() {
  const int signal = g_interruptedBy.load(std::memory_order_relaxed);
  if (signal == 0) return;
  std::fflush(nullptr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

}  // namespace kestrune
