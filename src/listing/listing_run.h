// One listing run: what the Start button does, from the depth limit to the closed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "listing/entry_filter.h"
#include "listing/folder_walk.h"
#include "listing/listing_options.h"
#include "listing/read_ahead.h"
#include "platform/result_file.h"

namespace kestrune {

class FormWriter;

inline constexpr const char* kDepthLimitMessage =
    "Уровень погружения в дерево должен быть целым числом в интервале 1..255!";
inline constexpr const char* kNoStartFolderMessage =
    "Укажите папку, с которой начинать строить дерево!";
inline constexpr const char* kStartFolderMessage =
    "Не могу открыть папку, с которой начинать строить дерево!";
inline constexpr const char* kOpenFailedMessage = "Не могу открыть файл-результат на запись!";
inline constexpr const char* kWriteErrorMessage = "Ошибка записи";
inline constexpr const char* kFolderReadErrorMessage =
    "Ошибка чтения папки (не хватило ресурсов системы): её содержимого нет в списке";
inline constexpr const char* kFoldersReadErrorMessage =
    "Ошибка чтения папок (не хватило ресурсов системы): их содержимого нет в списке";
inline constexpr const char* kFolderReadStoppedMessage =
    "Ошибка чтения папки: остального её содержимого нет в списке";
inline constexpr const char* kFoldersReadStoppedMessage =
    "Ошибка чтения папок: остального их содержимого нет в списке";
inline constexpr const char* kSpoolFailedMessage = "Не могу создать временный файл";
inline constexpr const char* kSpoolWriteErrorMessage = "Ошибка записи во временный файл";
inline constexpr const char* kOutOfMemoryMessage = "Не хватило памяти: список записан не до конца";

/// The texts and check marks of the window's controls, as a run reads them. Texts are
/// native (UTF-8), as typed.
struct ControlValues {
  std::string StartDir;                // EditStartDir
  std::string MaxLevel;                // EditMaxLevel
  std::string FilePrefix;              // EditFileChar
  std::string ResultFile;              // EditResultFile; empty: standard output
  bool FileNames = true;               // CheckBoxFileNames
  bool FilesOnly = false;              // CheckBoxFilesOnly
  bool DirsUpper = false;              // CheckBoxDirsUpper
  bool FilesLower = false;             // CheckBoxFilesLower
  ResultView View = ResultView::Tree;  // RadioButtonResultTree or RadioButtonResultFlat
  // RadioButtonDos gives Dos866, kestrune-cli's --utf8 Utf8.
  TextEncoding Encoding = TextEncoding::Windows1251;
  bool LfLineEnds = false;  // kestrune-cli's --lf; the window's lines end in CR LF
  // What kestrune-cli's choices of entries leave out; the window lists everything.
  EntryFilter Filter;
  // kestrune-cli's --sort and its kin; the window keeps the system's order.
  SortOrder Sort;
  // kestrune-cli's --size, --date and their kin; the window's lines tell names alone.
  DetailOptions Details;
  // What a line tells, kestrune-cli's choices; the window keeps the defaults.
  LineStyle Style = LineStyle::Classic;  // --style
  ListingForm Form = ListingForm::Text;  // --format
  bool Escape = false;                   // --escape
  bool NullEnds = false;                 // -0, --null
  bool Color = false;                    // --color, resolved: the names are coloured
  std::string Colors;                    // LS_COLORS
  std::string BaseUrl;                   // --base
};

/// What the reading of folders finds out of each entry for a run with `controls`.
EntryWants WantsOf(const ControlValues& controls);

/// How a run ended.
enum class RunOutcome {
  BadDepthLimit,          // refused: the depth-limit text is not an integer in 1..255
  NoStartFolder,          // refused: the start folder is empty
  StartFolderUnreadable,  // refused: the start folder can't be opened
  OpenFailed,             // refused: the result file can't be opened
  Listed,                 // the listing was written
  Aborted,                // an abort request cut the descent short
  WriteFailed,            // a write to the result file failed, during the run or at its close
  ReaderGone,             // the reader of standard output went away before the listing's end
  FoldersNotRead,  // written, but folders whose reading failed (but for access) lack contents
  OutOfMemory,     // the walk itself got no memory: the lines so far are written, no more
};

/// A failure of a run that concerns a file or a folder, with what a host needs to show it.
struct RunFailure {
  /// StartFolderUnreadable, OpenFailed, WriteFailed, ReaderGone, FoldersNotRead or
  /// OutOfMemory.
  RunOutcome Outcome = RunOutcome::Listed;
  /// The window's message (UTF-8), names in it as NameForMessage gives them; empty when the
  /// window shows none (folders that could not be opened at all).
  std::string Text = {};
  /// The native path concerned: the start folder, or the result file (empty: standard
  /// output), or the folder of the temporary file that holds the listing back (Text
  /// kSpoolFailedMessage or kSpoolWriteErrorMessage); empty for FoldersNotRead.
  std::string Path = {};
  /// The platform's error code of the failure; 0 when it is not known.
  int ErrorCode = 0;
  /// FoldersNotRead: the folders whose contents are missing.
  std::span<const FolderNotRead> Folders = {};
};

/// What a run needs of the program around it: the two buttons, the two message boxes and
/// the dispatching of pending messages. Messages are UTF-8.
class ListingHost {
 public:
  virtual ~ListingHost() = default;
  virtual void SetStartEnabled(bool enabled) = 0;
  virtual void SetAbortEnabled(bool enabled) = 0;
  /// A modal error box captioned "Ошибка".
  virtual void ShowErrorBox(const std::string& text) = 0;
  /// The plain message box captioned with the program's title.
  virtual void ShowMessage(const std::string& text) = 0;
  /// Called after every entry of the walk; may return at once.
  virtual void ProcessMessages() = 0;
  /// Shows a failure that concerns a file or a folder, once. By default as the window shows
  /// it: the plain message box with Text for a result file that can't be opened, the error
  /// box with Text for everything else (a reader of standard output that went away brings
  /// the write-error box).
  virtual void ShowFailure(const RunFailure& failure);
};

/// Folders read at once by default: enough to keep a network share busy, and no cost on a
/// local disk.
inline constexpr unsigned kDefaultJobs = 32;

/// The listing runs of one program: the options, the run state and the result file, which
/// live as long as the program.
class ListingRun {
 public:
  /// `bufferSize`: bytes of result-file buffer (128 for the window).
  ListingRun(ListingHost& host, std::size_t bufferSize);

  /// One run with the given control values. Returns when the run is over; on every way out
  /// the file is closed and the buttons are given back. A start folder that can't be opened
  /// is refused before the result file is touched; a run aborted while a thread waits for
  /// the system to open the start folder ends Aborted, the result file untouched. A failed
  /// write, the last one at the close included, is shown once with ShowFailure while Start
  /// is still disabled, and so is a walk that found no memory: the lines so far stay in the
  /// file. Throws std::bad_alloc only when memory runs out before the result file is opened.
  RunOutcome ButtonStartClick(const ControlValues& controls);
  /// Folders read at once from the next run on: 1 (or 0) reads them one after the other on
  /// the run's thread, more read ahead of the walk on that many threads, within `budget`.
  void SetJobs(unsigned jobs, const ReadAheadBudget& budget = {}) {
    m_jobs = jobs;
    m_budget = budget;
  }
  /// Runs from now on read `folders` and start their threads with `startThread` instead of
  /// the system's (tests stand in for them so). `folders` must outlive every thread that a
  /// run leaves waiting in it.
  void SetSystem(FolderSource& folders, ThreadStarter startThread = {}) {
    m_folders = &folders;
    m_startThread = std::move(startThread);
  }
  /// Asks the run under way to enter no further folder.
  void ButtonAbortClick() { m_state.AbortRequested = true; }

  const ListingOptions& Options() const { return m_options; }
  const RunState& State() const { return m_state; }
  /// Lines written by the run under way, or by the last run.
  std::uint64_t LinesWritten() const { return m_walk ? m_walk->LinesWritten : m_linesWritten; }
  /// The folders below the start folder whose contents the last run could not list, or not
  /// all of them.
  const std::vector<FolderNotRead>& FoldersNotListed() const { return m_notListed; }
  /// What the rules of ControlValues::Filter met in the last run, by path.
  const std::vector<FilterNotice>& FilterNotices() const { return m_notices; }

 private:
  void LoadOptions(const ControlValues& controls, std::uint8_t maxLevel);
  /// The choices of what a line tells (style, form, escapes, colour).
  void LoadLineChoices(const ControlValues& controls);
  /// Ends the document of `form` after the walk was cut short; a failed write there
  /// becomes the outcome.
  void CloseForm(FormWriter& form, RunOutcome& outcome, int& writeError);
  class RunningButtons;
  void StartReadingAhead(std::optional<ReadAhead>& ahead, FolderSource& folders, int maxLevel,
                         const SortOrder& sort, std::optional<RunningButtons>& buttons);
  /// The start folder, open, from `folders`; none when it can't be opened (shown) or the
  /// run was aborted while a thread opened it.
  std::unique_ptr<Folder> OpenStartFolder(const ControlValues& controls, FolderSource& folders);
  RunOutcome WriteListing(const ControlValues& controls, ReadAhead& ahead,
                          std::unique_ptr<Folder> start);
  /// Writes the last line of --report.
  void WriteReport(const Walk& walk);
  /// Shows the failure of a write (the WriteError's `error`, `readerGone` and `inSpool`).
  void ShowWriteFailure(const ControlValues& controls, int error, bool readerGone, bool inSpool);
  /// Shows that the run ended for want of memory.
  void ShowOutOfMemory(const ControlValues& controls);

  ListingHost& m_host;
  ListingOptions m_options;
  /// The start folder as plain text (LineText), ending in the separator: where the flat
  /// list's paths begin.
  std::string m_plainStartDir;
  RunState m_state;
  kestrune::ResultFile m_resultFile;
  const Walk* m_walk = nullptr;
  std::uint64_t m_linesWritten = 0;
  std::vector<FolderNotRead> m_notListed;
  std::vector<FilterNotice> m_notices;
  unsigned m_jobs = kDefaultJobs;
  ReadAheadBudget m_budget;
  FolderSource* m_folders = &SystemFolders();
  ThreadStarter m_startThread;
};

}  // namespace kestrune
