// A file system that stops answering at a chosen folder (kestrune-hang-fs, FUSE), for the
// tests of runs that must not be held hostage by it, and the waiting that goes with them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kestrune::test {

/// A hang guard, far above the one second that ending a stuck run is promised to take.
inline constexpr std::chrono::seconds kStuckDeadline{10};

/// Polls `done` every few milliseconds until it holds or `deadline` has passed.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::steady_clock::duration deadline = kStuckDeadline);

/// Starts `command` (its program by path) with standard input and output on /dev/null and
/// standard error into `errFile`.
pid_t Spawn(const std::vector<std::string>& command, const std::string& errFile);

/// Why kestrune-hang-fs can't serve here ("" when it can): built without libfuse3, or no
/// usable /dev/fuse or fusermount3.
std::string HangingMountUnavailable();

/// `fixture` shown read-only at `mount` by kestrune-hang-fs, which never answers `call`
/// ("opendir", "readdir" or "readdir-rest") on the folder `hang` (relative to `fixture`,
/// "." for itself) and creates `reached` when that call comes. The server is killed and the
/// mount taken away on every way out; the server's death ends every call still waiting.
class HangingMount {
 public:
  HangingMount(const std::string& fixture, const std::string& mount, const std::string& hang,
               const std::string& call, const std::string& reached, const std::string& errFile);
  ~HangingMount() { KillServer(); }
  HangingMount(const HangingMount&) = delete;
  HangingMount& operator=(const HangingMount&) = delete;

  bool Mounted() const { return m_mounted; }
  void KillServer();

 private:
  std::string m_mount;
  pid_t m_server = -1;
  bool m_mounted = false;
};

}  // namespace kestrune::test
