#include "hard_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <stdexcept>

namespace kestrune::test {
namespace fs = std::filesystem;
namespace {

constexpr unsigned kChildSeconds = 60;
constexpr uid_t kNobody = 65534;

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(block, static_cast<std::size_t>(n));
  }
}

std::string DescribeEnd(int status) {
  if (WIFSIGNALED(status)) {
    return "child ended by signal " + std::to_string(WTERMSIG(status)) +
           (WTERMSIG(status) == SIGALRM ? " (hung)" : "") + "\n";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return "child exited with status " + std::to_string(WEXITSTATUS(status)) + "\n";
  }
  return {};
}

void RemoveAt(int parentFd, const char* name) {
  if (unlinkat(parentFd, name, 0) == 0 || errno == ENOENT) return;
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  fchmod(fd, 0700);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
  }
  for (const std::string& entryName : names) RemoveAt(dirfd(dir), entryName.c_str());
  closedir(dir);
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

}  // namespace

std::vector<std::string> OpenDescriptors() {
  std::vector<std::string> open;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) throw std::runtime_error("cannot read /proc/self/fd");
  const std::string own = std::to_string(dirfd(dir));
  while (const dirent* entry = readdir(dir)) {
    const std::string number = entry->d_name;
    if (number == "." || number == ".." || number == own) continue;
    char target[4096];
    const std::string link = "/proc/self/fd/" + number;
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    open.push_back(number + " -> " +
                   (length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?"));
  }
  closedir(dir);
  return open;
}

void ChildChecks::True(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

std::string RunInChild(const std::function<bool()>& setup,
                       const std::function<void(ChildChecks&)>& body) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(report[0]);
    alarm(kChildSeconds);
    ChildChecks checks;
    if (setup && !setup()) {
      checks.Fail("the child's setup failed (errno " + std::to_string(errno) + ")");
    } else {
      body(checks);
    }
    WriteAll(report[1], checks.Failures());
    _exit(0);
  }
  close(report[1]);
  std::string failures = ReadAll(report[0]);
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return failures + DescribeEnd(status);
}

bool DropRootRights() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0 && geteuid() == kNobody;
}

void GiveToNobody(const std::string& path) {
  if (geteuid() != 0) return;
  lchown(path.c_str(), kNobody, kNobody);
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    lchown(entry.path().c_str(), kNobody, kNobody);
  }
}

NobodysDir::NobodysDir() : TempDir("/tmp") {}

std::string NobodysDir::CopyOfCli() const {
  const std::string copy = *this / "kestrune-cli";
  fs::copy_file(KESTRUNE_CLI_PATH, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

bool LimitFileSize(long bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = bytes < 0 ? limit.rlim_max : static_cast<rlim_t>(bytes);
  return signal(SIGXFSZ, SIG_DFL) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool LimitOpenFiles(long count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(count);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

long HardOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return limit.rlim_max == RLIM_INFINITY ? LONG_MAX : static_cast<long>(limit.rlim_max);
}

CliRun RunCliChild(const std::vector<std::string>& arguments, const std::string& workDir,
                   const std::function<bool()>& setup, const std::string& program) {
  const std::string cli = fs::absolute(program.empty() ? KESTRUNE_CLI_PATH : program).string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cli.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  CliRun result;
  // Standard error is a pipe: a file-size limit of the child must not cut its messages.
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err[1], 2) < 0 ||
        chdir(workDir.c_str()) != 0 || (setup && !setup())) {
      _exit(99);
    }
    alarm(kChildSeconds);
    execv(cli.c_str(), argv.data());
    _exit(98);
  }
  close(err[1]);
  result.Err = ReadAll(err[0]);
  close(err[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.MaxRssKiB = usage.ru_maxrss;
  return result;
}

void MakeFolderChain(const std::string& top, const std::string& name, int depth,
                     const std::string& leaf) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    const int child = mkdirat(fd, name.c_str(), 0755) == 0
                          ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : -1;
    close(fd);
    fd = child;
  }
  if (fd < 0) throw std::runtime_error("cannot build the chain below " + top);
  if (!leaf.empty()) {
    const int file = openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) close(file);
  }
  close(fd);
}

void RemoveTree(const std::string& path) {
  RemoveAt(AT_FDCWD, path.c_str());
}

}  // namespace kestrune::test
