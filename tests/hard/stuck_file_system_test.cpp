// A file system that stops answering (a share whose server died): Ctrl+C ends kestrune-cli
// whatever call is stuck and wherever, with the listing so far in its file, closed, and the
// stuck folder listed without its entries.
//
// What no program can change: a thread stuck in a request that the file system's server has
// already taken ends only when the server answers (or dies); the process's other threads
// end, its file is closed, and the process stays behind them as a zombie until then. The
// test reports, as measured, whether that happened.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hang_mount.h"
#include "hard_support.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One field of /proc/PID/task/TID/stat after the command's parentheses: 0 is the state.
std::string TaskStatField(pid_t pid, pid_t tid, int field) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return {};
  std::istringstream fields(text.substr(end + 2));
  std::string value;
  for (int i = 0; i <= field; ++i) {
    if (!(fields >> value)) return {};
  }
  return value;
}

// The first thread waits and makes no progress: asleep, its processor time the same, for a
// tenth of a second.
bool FirstThreadWaiting(pid_t pid) {
  std::string last;
  for (int quiet = 0; quiet < 20; ++quiet) {
    const std::string state = TaskStatField(pid, pid, 0);
    const std::string time = TaskStatField(pid, pid, 11) + "+" + TaskStatField(pid, pid, 12);
    if ((state != "S" && state != "D") || (quiet > 0 && time != last)) return false;
    last = time;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether any thread of process `pid` still holds `path` open.
bool Holding(pid_t pid, const std::string& path) {
  std::error_code error;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    for (const auto& fd : fs::directory_iterator(task.path() / "fd", error)) {
      if (fs::read_symlink(fd.path(), error) == path) return true;
    }
  }
  return false;
}

// A kestrune-cli run, killed on the way out if it is still there.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& arguments, const std::string& errFile) {
    std::vector<std::string> command = {fs::absolute(KESTRUNE_CLI_PATH).string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    m_pid = Spawn(command, errFile);
  }
  ~CliProcess() {
    if (m_status >= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  // Reaps the process when it has ended: its exit status, or 128 + its signal.
  bool Reaped() {
    if (m_status >= 0) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  int Status() const { return m_status; }
  // The program's first thread has ended, its other threads may still be stuck.
  bool FirstThreadEnded() { return Reaped() || TaskStatField(m_pid, m_pid, 0) == "Z"; }
  bool FirstThreadStuck() { return FirstThreadWaiting(m_pid); }
  bool Holds(const std::string& path) { return Holding(m_pid, path); }

 private:
  pid_t m_pid = -1;
  int m_status = -1;
};

// Six folders of five subfolders of 20 files, and one folder of 3,000 files with long names,
// which takes the file system several reads.
void MakeFixture(const TempDir& dir) {
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 5; ++b) {
      const std::string folder = "fixture/d" + std::to_string(a) + "/s" + std::to_string(b);
      for (int c = 0; c < 20; ++c) dir.MakeFile(folder + "/f" + std::to_string(c));
    }
  }
  const std::string name(100, 'n');
  for (int c = 0; c < 3000; ++c) dir.MakeFile("fixture/d3/large/" + name + std::to_string(c));
}

// The first folder of `folder`, in the order its file system gives.
std::string FirstFolder(const std::string& folder) {
  for (const std::string& name : EntriesInOrder(folder)) {
    if (fs::is_directory(PathOf(folder + "/" + name))) return name;
  }
  return {};
}

// The lines of a flat listing of `text` with `from` at their start written as `to`.
std::vector<std::string> Moved(const std::string& text, const std::string& from,
                               const std::string& to) {
  std::vector<std::string> lines = SplitCrLf(text);
  for (std::string& line : lines) {
    if (line.starts_with(from)) line = to + line.substr(from.size());
  }
  return lines;
}

TEST(StuckFileSystemTest, CtrlCEndsTheRunWhateverCallIsStuck) {
  if (const std::string why = HangingMountUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  MakeFixture(dir);
  const std::string fixture = dir / "fixture";
  const ProgramResult reference = RunCli({"-j", "1", "--flat", "-o", "-", fixture});
  ASSERT_EQ(reference.ExitStatus, 0);
  const std::string first = FirstFolder(fixture);
  const std::string middle = EntriesInOrder(fixture)[3];
  struct Case {
    const char* what;
    std::string hang;  // the folder, relative to the start folder
    const char* call;
  };
  const Case cases[] = {
      {"the start folder's first child", first, "opendir"},
      {"a grandchild", first + "/" + FirstFolder(fixture + "/" + first), "opendir"},
      {"a folder in the middle", middle + "/" + EntriesInOrder(fixture + "/" + middle)[2],
       "readdir"},
      {"the rest of a large folder", "d3/large", "readdir-rest"},
      {"the share dying at start", ".", "opendir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.call + " of " + c.hang);
    const std::string mount = dir.MakeDir("mount");
    const std::string reached = dir / "reached";
    const std::string result = dir / "result.txt";
    std::remove(reached.c_str());
    dir.MakeFile("result.txt", "the last listing");
    HangingMount share(fixture, mount, c.hang, c.call, reached, dir / "server.txt");
    if (!share.Mounted()) {
      GTEST_SKIP() << "can't mount a FUSE file system here: " << ReadFile(dir / "server.txt");
    }
    CliProcess cli({"--flat", "-o", result, mount}, dir / "err.txt");
    ASSERT_TRUE(WaitFor([&] { return FileExists(reached) || cli.Reaped(); }));
    ASSERT_TRUE(FileExists(reached)) << "the run ended before the stuck call";
    ASSERT_TRUE(WaitFor([&] { return cli.FirstThreadStuck(); }));

    const auto interrupted = Clock::now();
    kill(cli.Pid(), SIGINT);
    const bool ended = WaitFor([&] { return cli.FirstThreadEnded(); });
    const auto elapsed = std::chrono::duration<double>(Clock::now() - interrupted).count();
    EXPECT_TRUE(ended) << "Ctrl+C did not end the run within " << kStuckDeadline.count() << " s";
    const bool stayed = !cli.Reaped();
    std::cout << "[ measured ] " << c.what << ": Ctrl+C to the end of the first thread " << elapsed
              << " s; "
              << (stayed ? "the process stayed as a zombie until the server was killed"
                         : "the process was gone at once")
              << "\n";
    if (ended) {
      EXPECT_FALSE(cli.Holds(result)) << "the result file is still open";
    }
    const std::string written = ReadFile(result);

    // Killing the server answers the stuck call; the process is gone then at the latest.
    share.KillServer();
    EXPECT_TRUE(WaitFor([&] { return cli.Reaped(); }));
    EXPECT_EQ(cli.Status(), 130) << ReadFile(dir / "err.txt");
    EXPECT_EQ(ReadFile(dir / "err.txt"), "");
    if (!ended) continue;

    // Lines of the listing in its order, none of them below the stuck folder, which has its
    // own line; the share dying at start leaves the header at most (or the file untouched,
    // when the run was ended before it opened it).
    const std::vector<std::string> all = Moved(reference.Out, fixture, mount);
    const std::vector<std::string> lines = SplitCrLf(written);
    EXPECT_TRUE(written.ends_with("\r\n") || written == "the last listing") << written;
    if (written == "the last listing") continue;
    std::size_t next = 0;
    for (const std::string& line : lines) {
      while (next < all.size() && all[next] != line) ++next;
      EXPECT_LT(next, all.size()) << "a line out of its place: " << line;
    }
    // (A folder stuck past its first read may show the entries of that read.)
    const std::string stuck = mount + "/" + (c.hang == "." ? std::string() : c.hang);
    const bool partly = std::string(c.call) == "readdir-rest";
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.starts_with(stuck + "/") && line != stuck + "/" && !partly)
          << "an entry of the stuck folder: " << line;
    }
    if (c.hang == ".") {
      EXPECT_TRUE(written == "the last listing" || lines == std::vector<std::string>{mount + "/"})
          << written;
    } else {
      EXPECT_NE(std::find(lines.begin(), lines.end(), stuck), lines.end())
          << "the stuck folder has no line";
    }
  }
}

// --du to a named FIFO holds the listing back in a temporary file: Ctrl+C while a folder
// hangs still brings what was listed, its totals filled in, ending in a whole line.
TEST(StuckFileSystemTest, CtrlCWithFolderTotalsToAFifoBringsWhatWasListed) {
  if (const std::string why = HangingMountUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  for (int i = 0; i < 6; ++i) {
    const std::string folder = "fixture/d" + std::to_string(i);
    dir.MakeFile(folder + "/f", std::string(1000 * (i + 1), 'x'));
    dir.MakeFile(folder + "/s/g", std::string(10, 'x'));
  }
  const std::string mount = dir.MakeDir("mount");
  const std::string reached = dir / "reached";
  HangingMount share(dir / "fixture", mount, "d3/s", "opendir", reached, dir / "server.txt");
  if (!share.Mounted()) {
    GTEST_SKIP() << "can't mount a FUSE file system here: " << ReadFile(dir / "server.txt");
  }
  const std::string fifo = dir / "fifo";
  ASSERT_TRUE(MakeFifo(fifo));
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  CliProcess cli({"--du", "--sort=name", "--prefix=", "--utf8", "--lf", "-o", fifo, mount},
                 dir / "err.txt");
  ASSERT_TRUE(WaitFor([&] { return FileExists(reached) || cli.Reaped(); }));
  ASSERT_TRUE(WaitFor([&] { return cli.FirstThreadStuck(); }));
  kill(cli.Pid(), SIGINT);
  EXPECT_TRUE(WaitFor([&] { return cli.FirstThreadEnded(); }));
  fcntl(reader, F_SETFL, 0);
  std::string listing;
  char block[4096];
  for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) listing.append(block, n);
  close(reader);
  share.KillServer();
  EXPECT_TRUE(WaitFor([&] { return cli.Reaped(); }));
  EXPECT_EQ(cli.Status(), 130) << ReadFile(dir / "err.txt");
  EXPECT_EQ(ReadFile(dir / "err.txt"), "");

  std::string expected = mount + "/\n";
  const auto line = [&](const std::string& columns, std::uint64_t size, const std::string& name) {
    std::string text = std::to_string(size);
    expected += columns + "[" + std::string(15 - text.size(), ' ') + text + "]  " + name + "\n";
  };
  for (int i = 0; i < 3; ++i) {
    line("|---", 1000 * (i + 1) + 10, "d" + std::to_string(i));
    line("|   |---", 1000 * (i + 1), "f");
    line("|   `---", 10, "s");
    line("|       `---", 10, "g");
  }
  // The folder that hung counts nothing, and after Ctrl+C no folder is entered.
  line("|---", 4000, "d3");
  line("|   |---", 4000, "f");
  line("|   `---", 0, "s");
  line("|---", 0, "d4");
  line("`---", 0, "d5");
  EXPECT_EQ(listing, expected);
}

// A shell script in a process group of its own, as a terminal's foreground job; the group is
// killed on the way out if the shell is still there.
class ShellJob {
 public:
  ShellJob(const std::string& script, const std::vector<std::string>& arguments,
           const std::string& errFile) {
    std::vector<std::string> command = {"/bin/bash", "-c", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      setpgid(0, 0);
      const int null = open("/dev/null", O_RDWR);
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (null < 0 || err < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0) {
        _exit(99);
      }
      execv(argv[0], argv.data());
      _exit(98);
    }
    setpgid(m_pid, m_pid);  // whichever of the two comes first
  }
  ~ShellJob() {
    if (m_ended) return;
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  ShellJob(const ShellJob&) = delete;
  ShellJob& operator=(const ShellJob&) = delete;

  pid_t Group() const { return m_pid; }
  // The shell's child, the program it waits for; -1 while there is none.
  pid_t Child() const {
    std::ifstream children("/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) +
                           "/children");
    pid_t child = -1;
    return children >> child ? child : -1;
  }
  bool Ended() {
    if (m_ended) return true;
    m_ended = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
    return m_ended;
  }
  // The shell's wait status.
  int Status() const { return m_status; }

 private:
  pid_t m_pid = -1;
  bool m_ended = false;
  int m_status = 0;
};

// A run held mid-way by the share and stopped by a signal, as a shell starts it: from a
// terminal, Ctrl+C goes to the whole foreground job, the shell and its loop with it; a
// service manager, `timeout` or a closed terminal send SIGTERM or SIGHUP to the program.
// The program closes its file with the lines so far and then ends by the signal itself, so
// that the shell stops its loop at Ctrl+C and $? tells the signal.
TEST(StuckFileSystemTest, StopSignalsCloseTheFileAndEndTheProgramByThemselves) {
  if (const std::string why = HangingMountUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  MakeFixture(dir);
  const std::string fixture = dir / "fixture";
  const ProgramResult reference = RunCli({"-j", "1", "--flat", "-o", "-", fixture});
  ASSERT_EQ(reference.ExitStatus, 0);
  const std::string middle = EntriesInOrder(fixture)[3];
  const std::string hang = middle + "/" + EntriesInOrder(fixture + "/" + middle)[2];
  const std::string cli = fs::absolute(KESTRUNE_CLI_PATH).string();
  // $0 the program, $1 the folder of the results, $2 the folder to list.
  const std::string loop =
      R"(for i in 1 2 3; do "$0" --flat -o "$1/x$i.txt" "$2"; echo "$?" >>"$1/statuses"; done)";
  struct Case {
    const char* what;
    int signal;
    bool wholeJob;  // to the shell's process group, as a terminal sends Ctrl+C
  };
  const Case cases[] = {
      {"Ctrl+C to the loop's job", SIGINT, true},
      {"SIGTERM to the program", SIGTERM, false},
      {"SIGHUP to the program", SIGHUP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string results = dir.MakeDir(std::string("results-") + strsignal(c.signal));
    const std::string mount = dir.MakeDir("mount");
    const std::string reached = dir / "reached";
    std::remove(reached.c_str());
    HangingMount share(fixture, mount, hang, "readdir", reached, dir / "server.txt");
    if (!share.Mounted()) {
      GTEST_SKIP() << "can't mount a FUSE file system here: " << ReadFile(dir / "server.txt");
    }
    // One run for the signals that a shell's loop does not stop at.
    const std::string script =
        c.wholeJob ? loop : R"("$0" --flat -o "$1/x1.txt" "$2"; echo "$?" >"$1/statuses")";
    ShellJob job(script, {cli, results, mount}, dir / "err.txt");
    ASSERT_TRUE(WaitFor([&] { return FileExists(reached) || job.Ended(); }));
    ASSERT_TRUE(FileExists(reached)) << "the run ended before the stuck call";
    const pid_t program = job.Child();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(WaitFor([&] { return FirstThreadWaiting(program); }));

    kill(c.wholeJob ? -job.Group() : program, c.signal);
    EXPECT_TRUE(WaitFor([&] {
      const std::string state = TaskStatField(program, program, 0);
      return state.empty() || state == "Z";
    })) << "the signal did not end the run";
    const std::string result = results + "/x1.txt";
    EXPECT_FALSE(Holding(program, result)) << "the result file is still open";
    // Killing the server answers the stuck call; the process is gone then at the latest.
    share.KillServer();
    ASSERT_TRUE(WaitFor([&] { return job.Ended(); })) << "the shell went on";
    // The program says nothing; the shell may tell of its child's end ("Terminated").
    const std::string err = ReadFile(dir / "err.txt");
    EXPECT_EQ(("\n" + err).find("\nkestrune-cli: "), std::string::npos) << err;

    if (c.wholeJob) {
      // The shell saw its child end by Ctrl+C and stopped as well: no second run, no $?.
      EXPECT_TRUE(WIFSIGNALED(job.Status()) && WTERMSIG(job.Status()) == SIGINT)
          << "the shell's wait status " << job.Status();
      EXPECT_FALSE(FileExists(results + "/x2.txt")) << "the loop went on";
      EXPECT_FALSE(FileExists(results + "/statuses")) << ReadFile(results + "/statuses");
    } else {
      EXPECT_TRUE(WIFEXITED(job.Status()) && WEXITSTATUS(job.Status()) == 0) << job.Status();
      EXPECT_EQ(ReadFile(results + "/statuses"), std::to_string(128 + c.signal) + "\n");
    }

    // The lines before the stuck folder, its own line among them, in the listing's order,
    // the last one whole.
    const std::string written = ReadFile(result);
    EXPECT_TRUE(written.ends_with("\r\n")) << written.size() << " bytes";
    const std::vector<std::string> all = Moved(reference.Out, fixture, mount);
    const std::vector<std::string> lines = SplitCrLf(written);
    std::size_t next = 0;
    for (const std::string& line : lines) {
      while (next < all.size() && all[next] != line) ++next;
      EXPECT_LT(next, all.size()) << "a line out of its place: " << line;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), mount + "/" + hang), lines.end())
        << "the stuck folder has no line";
  }
}

}  // namespace
}  // namespace kestrune::test
