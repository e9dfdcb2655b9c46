#include "listing/listing_run.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <utility>

#include "listing/entry_details.h"
#include "listing/form_writer.h"
#include "listing/line_text.h"
#include "listing/name_order.h"
#include "listing/parse_integer.h"
#include "listing/read_ahead.h"
#include "platform/code_page.h"
#include "platform/folder_source.h"
#include "platform/open_files.h"
#include "platform/path.h"

namespace kestrune {
namespace {

// Names the folders whose contents were left out, a few of them at most, under the heading
// of their reason. Folders that could not be opened at all are listed without contents and
// named by no box, as ever.
std::string NotListedMessage(const std::vector<FolderNotRead>& folders) {
  using Reason = FolderNotRead::Reason;
  constexpr std::size_t kNamed = 10;
  std::string text;
  for (const Reason reason : {Reason::NoResources, Reason::ReadStopped}) {
    std::vector<const FolderNotRead*> named;
    for (const FolderNotRead& folder : folders) {
      if (folder.Why == reason) named.push_back(&folder);
    }
    if (named.empty()) continue;
    if (!text.empty()) text += "\n\n";
    const bool one = named.size() == 1;
    if (reason == Reason::NoResources) {
      text += one ? kFolderReadErrorMessage : kFoldersReadErrorMessage;
    } else {
      text += one ? kFolderReadStoppedMessage : kFoldersReadStoppedMessage;
    }
    text += ":";
    for (std::size_t i = 0; i < named.size() && i < kNamed; ++i) {
      text += "\n" + NameForMessage(named[i]->Path);
    }
    if (named.size() > kNamed) text += "\n... и ещё " + std::to_string(named.size() - kNamed);
  }
  return text;
}

}  // namespace

EntryWants WantsOf(const ControlValues& controls) {
  const DetailOptions& details = controls.Details;
  const SortKey key = controls.Sort.Key;
  // A document's fields, and the colour of a program.
  const EntryWants form = FormWriter::WantsOf(controls.Form, details);
  return {.Size = details.Size || key == SortKey::Size || form.Size,
          .Times = details.Date || key == SortKey::Modified || form.Times,
          .Mode = details.Classify || controls.Color};
}

// Gives the buttons back when the run ends, however it ends.
class ListingRun::RunningButtons {
 public:
  explicit RunningButtons(ListingHost& host) : m_host(host) {
    m_host.SetAbortEnabled(true);
    m_host.SetStartEnabled(false);
  }
  ~RunningButtons() {
    m_host.SetAbortEnabled(false);
    m_host.SetStartEnabled(true);
  }
  RunningButtons(const RunningButtons&) = delete;
  RunningButtons& operator=(const RunningButtons&) = delete;

 private:
  ListingHost& m_host;
};

void ListingHost::ShowFailure(const RunFailure& failure) {
  if (failure.Text.empty()) return;
  if (failure.Outcome == RunOutcome::OpenFailed) {
    ShowMessage(failure.Text);
  } else {
    ShowErrorBox(failure.Text);
  }
}

ListingRun::ListingRun(ListingHost& host, std::size_t bufferSize)
    : m_host(host), m_resultFile(bufferSize) {}

RunOutcome ListingRun::ButtonStartClick(const ControlValues& controls) {
  m_notListed.clear();
  m_state.AbortRequested = false;
  const std::optional<std::int32_t> depth = ParseInteger(controls.MaxLevel);
  if (!depth || *depth < 1 || *depth > kDeepestLevel) {
    m_host.ShowErrorBox(kDepthLimitMessage);
    return RunOutcome::BadDepthLimit;
  }
  if (controls.StartDir.empty()) {
    m_host.ShowErrorBox(kNoStartFolderMessage);
    return RunOutcome::NoStartFolder;
  }
  // The buttons come back last, once the file is closed and the threads have ended. They
  // switch when the run begins to write, or before, when opening the start folder keeps it
  // waiting (a share that does not answer): then Abort ends the wait.
  std::optional<RunningButtons> buttons;
  // Declared before the folders it delivers, so that its threads end and its folders are
  // released when the run is over, however it ends.
  // The rules apply where the folders are read, under the reading ahead; they outlive it.
  m_notices.clear();
  std::optional<FilteredFolders> filtered;
  if (controls.Filter.Any()) filtered.emplace(*m_folders, controls.Filter, *depth);
  struct NoticesTaken {
    std::optional<FilteredFolders>& filtered;
    std::vector<FilterNotice>& notices;
    ~NoticesTaken() {
      if (filtered) notices = filtered->Notices();
    }
  } const noticesTaken{filtered, m_notices};
  std::optional<ReadAhead> ahead;
  StartReadingAhead(ahead, filtered ? *filtered : *m_folders, *depth, controls.Sort, buttons);
  std::unique_ptr<Folder> start = OpenStartFolder(controls, *ahead);
  if (!start) {
    return m_state.AbortRequested ? RunOutcome::Aborted : RunOutcome::StartFolderUnreadable;
  }
  if (!m_resultFile.Open(controls.ResultFile)) {
    m_host.ShowFailure({.Outcome = RunOutcome::OpenFailed,
                        .Text = kOpenFailedMessage,
                        .Path = controls.ResultFile,
                        .ErrorCode = m_resultFile.ErrorCode()});
    return RunOutcome::OpenFailed;
  }
  // Destroyed in reverse order: the file is closed before the buttons come back, also when
  // an exception other than the write error passes.
  struct FileCloser {
    kestrune::ResultFile& file;
    ~FileCloser() { file.Close(); }
  };
  if (!buttons) buttons.emplace(m_host);
  const FileCloser closer{m_resultFile};
  // A folder's total is written over its blank place once it is known: what a pipe, a
  // terminal or a file opened for appending can't take is held back in a temporary file,
  // never in memory, and reaches them when the file is closed.
  if (controls.Details.FolderTotals && !m_resultFile.CanWriteOver() && !m_resultFile.Spool()) {
    m_host.ShowFailure({.Outcome = RunOutcome::OpenFailed,
                        .Text = kSpoolFailedMessage,
                        .Path = m_resultFile.SpoolFolder(),
                        .ErrorCode = m_resultFile.ErrorCode()});
    return RunOutcome::OpenFailed;
  }

  RunOutcome outcome = RunOutcome::OutOfMemory;
  try {
    LoadOptions(controls, static_cast<std::uint8_t>(*depth));
    outcome = WriteListing(controls, *ahead, std::move(start));
  } catch (const std::bad_alloc&) {
    // Before the walk began: the file holds what was written, maybe nothing.
    ShowOutOfMemory(controls);
  }
  // The listing's end is written when the file is closed, and some file systems report a
  // failed write only then: a refusal there is a write error like any other, shown once.
  if (!m_resultFile.Close() && outcome != RunOutcome::WriteFailed &&
      outcome != RunOutcome::ReaderGone && outcome != RunOutcome::OutOfMemory) {
    ShowWriteFailure(controls, m_resultFile.ErrorCode(), m_resultFile.ReaderGone(),
                     m_resultFile.FailedInSpool());
    outcome = m_resultFile.ReaderGone() ? RunOutcome::ReaderGone : RunOutcome::WriteFailed;
  }
  return outcome;
}

void ListingRun::StartReadingAhead(std::optional<ReadAhead>& ahead, FolderSource& folders,
                                   int maxLevel, const SortOrder& sort,
                                   std::optional<RunningButtons>& buttons) {
  // The walk itself may hold one folder open per level, the result file and a few more
  // besides what is open already (inherited from the parent too), and each thread may keep
  // the parent of the folder it reads open a moment longer: the pool takes the rest.
  constexpr std::size_t kWalkAndFiles = kDeepestLevel + 32;
  const std::size_t limit = OpenFilesLimit();
  const std::size_t taken = kWalkAndFiles + m_jobs + OpenFilesInUse();
  ReadAheadBudget budget = m_budget;
  budget.Descriptors = std::min(budget.Descriptors, limit > taken ? limit - taken : 0);
  if (m_jobs > 1) ReserveOpenFiles(taken + budget.Descriptors);
  ReadAheadHooks hooks;
  // While the walk waits for a thread, the window stays live and an abort is seen. While the
  // start folder opens, a refusal that comes soon shows no buttons; after a moment the run's
  // buttons switch, so that a click on Start can't begin a second run and Abort can end it.
  static constexpr auto kQuietStart = std::chrono::milliseconds(200);
  hooks.GiveUpWaiting = [this, &buttons, since = std::chrono::steady_clock::now()] {
    if (!buttons) {
      if (std::chrono::steady_clock::now() - since < kQuietStart) return m_state.AbortRequested;
      buttons.emplace(m_host);
    }
    m_host.ProcessMessages();
    return m_state.AbortRequested;
  };
  // The threads put each folder in its order, and read ahead in the order of the walk.
  hooks.Order = OrderOf(sort);
  hooks.StartThread = m_startThread;
  ahead.emplace(folders, m_jobs, maxLevel, budget, std::move(hooks));
}

std::unique_ptr<Folder> ListingRun::OpenStartFolder(const ControlValues& controls,
                                                    FolderSource& folders) {
  // A start folder that can't be opened would give a listing as empty as an empty folder's.
  // Reading ahead, a thread opens it, and an abort ends the wait.
  std::unique_ptr<Folder> start = folders.OpenStart(controls.StartDir, WantsOf(controls));
  if (start->Status() == FolderStatus::Open) return start;
  if (m_state.AbortRequested) return nullptr;
  m_host.ShowFailure({.Outcome = RunOutcome::StartFolderUnreadable,
                      .Text = kStartFolderMessage,
                      .Path = controls.StartDir,
                      .ErrorCode = start->ErrorCode()});
  return nullptr;
}

void ListingRun::WriteReport(const Walk& walk) {
  std::string line;
  // In the lines' character set, code page 866 included, which the header line never is.
  walk.Text.AppendReport(
      line, ReportText(walk.FoldersListed, walk.FilesListed, walk.BytesListed, m_options.Details));
  m_resultFile.Write(line + m_options.LineEnd);
}

void ListingRun::ShowWriteFailure(const ControlValues& controls, int error, bool readerGone,
                                  bool inSpool) {
  m_host.ShowFailure({.Outcome = readerGone ? RunOutcome::ReaderGone : RunOutcome::WriteFailed,
                      .Text = inSpool ? kSpoolWriteErrorMessage : kWriteErrorMessage,
                      .Path = inSpool ? m_resultFile.SpoolFolder() : controls.ResultFile,
                      .ErrorCode = error});
}

void ListingRun::ShowOutOfMemory(const ControlValues& controls) {
  m_host.ShowFailure({.Outcome = RunOutcome::OutOfMemory,
                      .Text = kOutOfMemoryMessage,
                      .Path = controls.ResultFile});
}

void ListingRun::LoadOptions(const ControlValues& controls, std::uint8_t maxLevel) {
  m_options.MaxLevel = maxLevel;
  m_state.MoreSiblings.reset();
  m_state.MoreSiblings.set(0);
  m_options.ShowFileNames = controls.FileNames;
  m_options.FilesOnly = controls.FilesOnly && controls.View == ResultView::Flat;
  m_options.DirsUpper = controls.DirsUpper;
  m_options.FilesLower = controls.FilesLower;
  // A terminal or a console is read by a person: text it shows, whatever a file would get.
  const bool toTerminal = m_resultFile.IsTerminal();
  m_options.Encoding = toTerminal ? TextEncoding::Utf8 : controls.Encoding;
  m_options.LineEnd = toTerminal || controls.LfLineEnds ? "\n" : "\r\n";
  m_options.FlatList = controls.View == ResultView::Flat;
  m_options.Sort = controls.Sort;
  m_options.Details = controls.Details;
  LoadLineChoices(controls);
  // The texts, in the character set just chosen.
  const LineText text(m_options);
  std::string startDir;
  text.AppendPlain(startDir, controls.StartDir);
  AppendSeparator(startDir);
  m_options.StartDir = text.Header(startDir);
  m_plainStartDir = std::move(startDir);
  m_options.FilePrefix.clear();
  text.AppendPlain(m_options.FilePrefix, controls.FilePrefix);
  // The date's own texts, in the lines' character set as well (strftime's are ASCII).
  m_options.Details.TimeFormat.clear();
  text.AppendPlain(m_options.Details.TimeFormat, controls.Details.TimeFormat);
}

void ListingRun::CloseForm(FormWriter& form, RunOutcome& outcome, int& writeError) {
  try {
    form.End();
  } catch (const WriteError& error) {
    outcome = error.ReaderGone() ? RunOutcome::ReaderGone : RunOutcome::WriteFailed;
    writeError = error.Error();
  }
}

void ListingRun::LoadLineChoices(const ControlValues& controls) {
  m_options.Style = controls.Style;
  m_options.Form = controls.Form;
  m_options.Escape = controls.Escape;
  m_options.NullEnds = controls.NullEnds;
  m_options.Color = controls.Color;
  m_options.Colors = controls.Colors;
  m_options.BaseUrl = controls.BaseUrl;
  // Documents of the other forms are UTF-8; NUL-ended lines carry the names byte for byte.
  if (controls.Form != ListingForm::Text || controls.NullEnds) {
    m_options.Encoding = TextEncoding::Utf8;
  }
  if (controls.NullEnds) m_options.LineEnd.assign(1, '\0');
}

RunOutcome ListingRun::WriteListing(const ControlValues& controls, ReadAhead& ahead,
                                    std::unique_ptr<Folder> start) {
  // After an abort the threads read nothing more ahead: the run stops them from its dispatch,
  // so that the walk knows only its folders.
  Walk walk(m_options, m_state, m_resultFile, ahead, [this, &ahead] {
    m_host.ProcessMessages();
    if (m_state.AbortRequested) ahead.Stop();
  });
  m_walk = &walk;
  const std::unique_ptr<FormWriter> form = MakeFormWriter(m_options, m_resultFile);
  walk.Form = form.get();
  RunOutcome outcome = RunOutcome::Listed;
  int writeError = 0;
  bool inSpool = false;
  try {
    if (form) {
      form->Begin(controls.StartDir);
    } else if (!m_options.FilesOnly) {
      m_resultFile.Write(m_options.StartDir + m_options.LineEnd);
    }
    ScanStart(walk, controls.StartDir, m_plainStartDir, std::move(start));
    if (form) {
      form->End();
    } else if (m_options.Details.Report) {
      WriteReport(walk);
    }
    if (m_state.AbortRequested) outcome = RunOutcome::Aborted;
  } catch (const WriteError& error) {
    outcome = error.ReaderGone() ? RunOutcome::ReaderGone : RunOutcome::WriteFailed;
    writeError = error.Error();
    inSpool = error.InSpool();
  } catch (const std::bad_alloc&) {
    // Like a write error: the lines so far are in the file, and the run ends here. The
    // walk has released its folders on the way out, which gives memory back; a document
    // is closed, so that what it holds still parses.
    outcome = RunOutcome::OutOfMemory;
    if (form) CloseForm(*form, outcome, writeError);
  } catch (...) {
    m_walk = nullptr;
    throw;
  }
  m_linesWritten = walk.LinesWritten;
  m_notListed = std::move(walk.NotListed);
  m_walk = nullptr;
  if (outcome == RunOutcome::WriteFailed || outcome == RunOutcome::ReaderGone) {
    ShowWriteFailure(controls, writeError, outcome == RunOutcome::ReaderGone, inSpool);
  } else if (outcome == RunOutcome::OutOfMemory) {
    ShowOutOfMemory(controls);
  } else if (!m_notListed.empty()) {
    m_host.ShowFailure({.Outcome = RunOutcome::FoldersNotRead,
                        .Text = NotListedMessage(m_notListed),
                        .Folders = m_notListed});
    // Folders that could not be opened at all are listed without contents, as ever.
    const bool missing = std::any_of(m_notListed.begin(), m_notListed.end(), [](const auto& f) {
      return f.Why != FolderNotRead::Reason::Unreadable;
    });
    if (missing && outcome == RunOutcome::Listed) outcome = RunOutcome::FoldersNotRead;
  }
  return outcome;
}

}  // namespace kestrune
