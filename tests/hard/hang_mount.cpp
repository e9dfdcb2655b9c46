#include "hang_mount.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace kestrune::test {
namespace {

bool IsMounted(const std::string& path) {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    if (line.find(" " + path + " ") != std::string::npos) return true;
  }
  return false;
}

constexpr const char* kFusermount = "/usr/bin/fusermount3";

}  // namespace

bool WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::duration deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

pid_t Spawn(const std::vector<std::string>& command, const std::string& errFile) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || err < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0) {
      _exit(99);
    }
    execv(argv[0], argv.data());
    _exit(98);
  }
  return pid;
}

std::string HangingMountUnavailable() {
#ifndef KESTRUNE_HANG_FS
  return "built without libfuse3: no file system that stops answering";
#else
  if (access("/dev/fuse", R_OK | W_OK) != 0 || access(kFusermount, X_OK) != 0) {
    return "/dev/fuse or fusermount3 can't be used here";
  }
  return {};
#endif
}

HangingMount::HangingMount(const std::string& fixture, const std::string& mount,
                           const std::string& hang, const std::string& call,
                           const std::string& reached, const std::string& errFile)
    : m_mount(mount) {
#ifdef KESTRUNE_HANG_FS
  m_server = Spawn({KESTRUNE_HANG_FS, "-f", "--hang=" + hang, "--on=" + call,
                    "--reached=" + reached, fixture, mount},
                   errFile);
  m_mounted = WaitFor([&] {
                return IsMounted(mount) || waitpid(m_server, nullptr, WNOHANG) == m_server;
              }) &&
              IsMounted(mount);
#endif
}

void HangingMount::KillServer() {
  if (m_server > 0) {
    kill(m_server, SIGKILL);
    waitpid(m_server, nullptr, 0);
    m_server = -1;
  }
  if (IsMounted(m_mount)) {
    const pid_t pid = Spawn({kFusermount, "-u", "-z", m_mount}, "/dev/null");
    waitpid(pid, nullptr, 0);
    if (IsMounted(m_mount)) umount2(m_mount.c_str(), MNT_DETACH);
  }
}

}  // namespace kestrune::test
