// Real faults for the hard-case tests: forked children with limits or without root's
// rights, the process's open descriptors, and trees deeper than any path may be long.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestrune::test {

/// The process's open descriptors, each as "number -> target".
std::vector<std::string> OpenDescriptors();

/// Failures found by code that runs where gtest's assertions can't reach (a forked child).
class ChildChecks {
 public:
  void True(bool condition, const std::string& what);
  template <typename A, typename B>
  void Equal(const A& actual, const B& expected, const std::string& what) {
    if (actual == expected) return;
    std::ostringstream text;
    text << what << ": got [" << actual << "], expected [" << expected << "]";
    Fail(text.str());
  }
  void Fail(const std::string& what) { m_failures += what + "\n"; }
  const std::string& Failures() const { return m_failures; }

 private:
  std::string m_failures;
};

/// Runs `setup` and then `body` in a forked child that is killed after a minute, and
/// returns what the body found wrong: empty when all held. A setup that fails, a crash
/// or a hang come back as failures too.
std::string RunInChild(const std::function<bool()>& setup,
                       const std::function<void(ChildChecks&)>& body);

/// Gives up root's rights for good: the process becomes nobody (uid and gid 65534, no
/// supplementary groups). Does nothing when it is not root. False when the change failed.
bool DropRootRights();

/// Makes `path` and everything below it belong to nobody, so a child that dropped its
/// rights can work there. Does nothing when the process is not root.
void GiveToNobody(const std::string& path);

/// A temporary folder that nobody can reach, wherever the tests and their own temporary
/// folder lie (a clone in root's home, of mode 0700, is out of nobody's reach): made below
/// /tmp, and handed to nobody with what is in it by GiveToNobody.
class NobodysDir : public TempDir {
 public:
  NobodysDir();
  /// Copies kestrune-cli into the folder, for a child without root's rights to start;
  /// returns the copy's path.
  std::string CopyOfCli() const;
};

/// Limits the size of the files the process writes (-1: back to the hard limit), with the
/// signal of a write beyond it at its default action, which ends a process that does not
/// ignore it. Returns false when it can't.
bool LimitFileSize(long bytes);

/// Lowers the soft limit of open files to `count`, leaving the hard limit as it is, as
/// `ulimit -S -n` does. Returns false when it can't.
bool LimitOpenFiles(long count);

/// The hard limit of open files.
long HardOpenFileLimit();

/// The result of a kestrune-cli child, with its peak resident memory.
struct CliRun {
  int ExitStatus = -1;
  std::string Err;
  long MaxRssKiB = 0;
};

/// Runs kestrune-cli (or the copy of it at `program`) with `arguments` in `workDir`, after
/// `setup` has run in the child; standard output goes to /dev/null. A child still running after a
/// minute is killed and reported with status 128 + SIGALRM.
CliRun RunCliChild(const std::vector<std::string>& arguments, const std::string& workDir,
                   const std::function<bool()>& setup = {}, const std::string& program = {});

/// Creates a chain of `depth` folders, each named `name`, below `top`, opening each
/// relative to its parent so that no path length limit applies; `leaf` (when not empty)
/// becomes an empty file in the deepest one.
void MakeFolderChain(const std::string& top, const std::string& name, int depth,
                     const std::string& leaf = {});

/// Removes `path` and everything below it however deep it goes.
void RemoveTree(const std::string& path);

}  // namespace kestrune::test
