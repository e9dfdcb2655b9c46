// Fixture trees in temporary folders, file reading, and a host that records what a run
// shows.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_run.h"
#include "platform/folder_source.h"

namespace kestrune::test {

/// `path` with every "/" written as the system's separator ("\\" on Windows).
std::string Native(std::string path);

/// The path of native (UTF-8) text, for the standard library's file functions.
std::filesystem::path PathOf(const std::string& native);

/// A fresh folder under the system's temporary folder, removed with all it holds (even
/// unreadable subfolders) when the object goes.
class TempDir {
 public:
  TempDir();
  /// A temporary folder below `parent` rather than below the system's temporary folder.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  /// Path(), the separator and `relative`, its "/" written as the system's separator.
  std::string operator/(const std::string& relative) const;

  /// Creates the folders of `relative`, parents included; returns the full path.
  std::string MakeDir(const std::string& relative) const;
  /// Creates or replaces a file with `content`, and its folders; returns the full path.
  std::string MakeFile(const std::string& relative, const std::string& content = {}) const;
  /// Creates the symbolic link `relative` pointing at `target`; returns the full path.
  std::string MakeLink(const std::string& relative, const std::string& target) const;

 private:
  std::string m_path;
};

/// The device that takes every write and keeps nothing.
extern const char* const kNullDevice;

/// Sets the last modification of `path` (not where a link leads) to `seconds` since 1970
/// (UTC); false when the system refuses it.
bool SetModified(const std::string& path, std::int64_t seconds);

/// Creates a FIFO (named pipe) at `path`; false where the system has none.
bool MakeFifo(const std::string& path);

/// The whole content of a file; empty when it can't be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

/// The names of a folder's entries ("." and ".." left out) in the order the file system
/// returns them.
std::vector<std::string> EntriesInOrder(const std::string& folder);

/// Joins lines, each ending in CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);
/// The lines of a text, without their CR LF (a last line without one is kept too).
std::vector<std::string> SplitCrLf(const std::string& text);

/// A host that records the buttons and messages of a run and can act from the dispatch.
class RecordingHost : public ListingHost {
 public:
  void SetStartEnabled(bool enabled) override;
  void SetAbortEnabled(bool enabled) override;
  void ShowErrorBox(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void ProcessMessages() override;

  bool StartEnabled = true;
  bool AbortEnabled = false;
  /// Every call, in order: "start:on", "abort:off", "error:<text>", "message:<text>".
  std::vector<std::string> Events;
  std::vector<std::string> ErrorBoxes;
  std::vector<std::string> Messages;
  int Dispatches = 0;
  /// Runs at every dispatch with the dispatch's number (1 for the first).
  std::function<void(int)> OnDispatch;
};

/// A folder of another source that hands every call on to `Inner`: a test's source overrides
/// what it changes.
class PassingFolder : public Folder {
 public:
  explicit PassingFolder(std::unique_ptr<Folder> inner) : Inner(std::move(inner)) {}
  FolderStatus Status() const override { return Inner->Status(); }
  int ErrorCode() const override { return Inner->ErrorCode(); }
  bool Next(FolderEntry& entry) override { return Inner->Next(entry); }
  int ReadError() const override { return Inner->ReadError(); }
  std::size_t BlockBytes() const override { return Inner->BlockBytes(); }
  std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
    return Inner->OpenChild(entry);
  }

  const std::unique_ptr<Folder> Inner;
};

/// The system's folders, but the open of a folder named "stuck" waits until Release, as on a
/// share that does not answer. Safe to use from several threads.
class StuckFolders final : public FolderSource {
 public:
  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override;

  /// True once an open of "stuck" has begun.
  bool Stuck();
  void WaitUntilStuck();
  void Release();

 private:
  struct Watched;
  void WaitIfStuck(const FolderEntry& entry);

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stuck = false;
  bool m_released = false;
};

/// Ends the process at once with status 3, saying so, when it is destroyed while a thread of
/// reading ahead is still running: a program that keeps one as a static object, defined
/// after the folders such a thread waits in, fails if it ends with the destructors of its
/// static objects while a thread is stuck.
struct StaticsCheck {
  ~StaticsCheck();
};

/// Control values for a run of `startDir` into `resultFile`, all else at the window's
/// defaults (tree view, file names, prefix ">", depth 255).
ControlValues DefaultControls(const std::string& startDir, const std::string& resultFile);

/// A way of reading the folders of a run. Every way must give the same listing.
struct Reading {
  const char* What;
  unsigned Jobs;
  ReadAheadBudget Budget;
};

/// One folder at a time first, then read ahead with the default budget, with a budget so
/// small that every folder is read ahead only in part and the folders far ahead wait for the
/// near ones, and with so few descriptors that the threads keep waiting for the walk.
const std::vector<Reading>& Readings();

/// The result of running a program: exit status and captured output.
struct ProgramResult {
  int ExitStatus = -1;
  std::string Out;
  std::string Err;
};

/// Runs kestrune-cli with `arguments` in the folder `workDir`, standard input closed.
/// Standard output is captured, or goes to the file `standardOutput` when one is named.
ProgramResult RunCli(const std::vector<std::string>& arguments, const std::string& workDir = ".",
                     const std::string& standardOutput = {});

/// While it lives, the kestrune-cli that the tests start speaks `language` ("ru" or "en"):
/// on Linux through a locale made for the tests in a folder of their own (localedef,
/// LOCPATH), nothing of the machine's needed; on Windows through LANGUAGE. The variables
/// are given back as they were when it goes.
class CliLanguage {
 public:
  explicit CliLanguage(const std::string& language);
  ~CliLanguage();
  CliLanguage(const CliLanguage&) = delete;
  CliLanguage& operator=(const CliLanguage&) = delete;
  /// False when the language's locale could not be made.
  bool Available() const { return m_available; }

 private:
  struct Saved {
    std::string Name;
    bool Set;
    std::string Value;
  };
  std::vector<Saved> m_saved;
  bool m_available = true;
};

}  // namespace kestrune::test
