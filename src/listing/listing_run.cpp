#include "listing/listing_run.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "listing/parse_integer.h"
#include "listing/read_ahead.h"
#include "platform/open_files.h"
#include "platform/code_page.h"

namespace kestrune {
namespace {

// Gives the buttons back when the run ends, however it ends.
class RunningButtons {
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

// Names the folders that were left out, a few of them at most.
std::string NotListedMessage(const std::vector<std::string>& folders) {
  constexpr std::size_t kNamed = 10;
  std::string text = kFolderReadErrorMessage;
  text += ":";
  for (std::size_t i = 0; i < folders.size() && i < kNamed; ++i) text += "\n" + folders[i];
  if (folders.size() > kNamed) {
    text += "\n... и ещё " + std::to_string(folders.size() - kNamed);
  }
  return text;
}

}  // namespace

ListingRun::ListingRun(ListingHost& host, std::size_t bufferSize)
    : m_host(host), m_resultFile(bufferSize) {}

RunOutcome ListingRun::ButtonStartClick(const ControlValues& controls) {
  m_closeFailed = false;
  m_notListed.clear();
  const std::optional<std::int32_t> depth = ParseInteger(controls.MaxLevel);
  if (!depth || *depth < 1 || *depth > 255) {
    m_host.ShowErrorBox(kDepthLimitMessage);
    return RunOutcome::BadDepthLimit;
  }
  if (controls.StartDir.empty()) {
    m_host.ShowErrorBox(kNoStartFolderMessage);
    return RunOutcome::NoStartFolder;
  }
  if (!m_resultFile.Open(controls.ResultFile)) {
    m_host.ShowMessage(kOpenFailedMessage);
    return RunOutcome::OpenFailed;
  }
  // Destroyed in reverse order: the file is closed before the buttons come back.
  struct FileCloser {
    kestrune::ResultFile& file;
    bool& failed;
    ~FileCloser() { failed = !file.Close(); }
  };
  const RunningButtons buttons(m_host);
  const FileCloser closer{m_resultFile, m_closeFailed};

  LoadOptions(controls, static_cast<std::uint8_t>(*depth));
  return WriteListing(controls.StartDir);
}

void ListingRun::LoadOptions(const ControlValues& controls, std::uint8_t maxLevel) {
  m_options.MaxLevel = maxLevel;
  m_options.StartDir = NativeToText(controls.StartDir);
  if (m_options.StartDir.back() != '/') m_options.StartDir += '/';
  m_state.MoreSiblings.reset();
  m_state.MoreSiblings.set(0);
  m_state.AbortRequested = false;
  m_options.ShowFileNames = controls.FileNames;
  m_options.FilesOnly = controls.FilesOnly && !controls.ResultTree;
  m_options.FilePrefix = NativeToText(controls.FilePrefix);
  m_options.DirsUpper = controls.DirsUpper;
  if (m_options.DirsUpper) m_options.StartDir = AnsiUpperCase(m_options.StartDir);
  m_options.FilesLower = controls.FilesLower;
  m_options.DosCodePage = controls.Dos;
  m_options.FlatList = controls.ResultFlat;
}

RunOutcome ListingRun::WriteListing(const std::string& startNative) {
  // Declared before the walk, so that its threads end and its folders are released when
  // the walk is over, however it ends.
  std::optional<ReadAhead> ahead;
  if (m_jobs > 1) {
    // The walk itself may hold one folder open per level: the pool takes what is left.
    constexpr std::size_t kWalkAndFiles = 255 + 32;
    const std::size_t limit = OpenFilesLimit();
    ReadAheadBudget budget = m_budget;
    budget.Descriptors =
        std::min(budget.Descriptors, limit > kWalkAndFiles ? limit - kWalkAndFiles : 0);
    ahead.emplace(SystemFolders(), m_jobs, m_options.MaxLevel, budget);
  }
  FolderSource& folders = ahead ? static_cast<FolderSource&>(*ahead) : SystemFolders();
  Walk walk(m_options, m_state, m_resultFile, folders, [this] { m_host.ProcessMessages(); },
            ahead ? &*ahead : nullptr);
  m_walk = &walk;
  RunOutcome outcome = RunOutcome::Listed;
  try {
    if (!m_options.FilesOnly) m_resultFile.Write(m_options.StartDir + "\r\n");
    ScanStart(walk, startNative, m_options.StartDir);
    if (m_state.AbortRequested) outcome = RunOutcome::Aborted;
  } catch (const WriteError&) {
    outcome = RunOutcome::WriteFailed;
  } catch (...) {
    m_walk = nullptr;
    throw;
  }
  ahead.reset();
  m_linesWritten = walk.LinesWritten;
  m_notListed = std::move(walk.NotListed);
  m_walk = nullptr;
  if (outcome == RunOutcome::WriteFailed) {
    m_host.ShowErrorBox(kWriteErrorMessage);
  } else if (!m_notListed.empty()) {
    m_host.ShowErrorBox(NotListedMessage(m_notListed));
    if (outcome == RunOutcome::Listed) outcome = RunOutcome::FoldersNotRead;
  }
  return outcome;
}

}  // namespace kestrune
