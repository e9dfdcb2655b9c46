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

// Atomic: the signal may arrive on any of the program's threads, and the run may read it
// on a thread other than the first.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) {
  g_interrupted.store(true, std::memory_order_relaxed);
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
  PrintError("\r" + std::string(text));
}

void EraseStatus() {
  PrintError("\r\033[K");
}

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the program at once
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() {
  return g_interrupted.load(std::memory_order_relaxed);
}

}  // namespace kestrune
