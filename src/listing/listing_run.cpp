#include "listing/listing_run.h"

#include <fcntl.h>

#include "listing/line_text.h"
#include "listing/parse_integer.h"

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

}  // namespace

ListingRun::ListingRun(ListingHost& host, std::size_t bufferSize)
    : m_host(host), m_resultFile(bufferSize) {}

RunOutcome ListingRun::ButtonStartClick(const ControlValues& controls) {
  const std::optional<std::int32_t> depth = ParseInteger(controls.MaxLevel);
  if (!depth || *depth < 1 || *depth > kDeepestLevel) {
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
  // Destroyed in reverse order: the file is closed before the buttons come back, also when
  // an exception other than the write error passes.
  struct FileCloser {
    kestrune::ResultFile& file;
    ~FileCloser() { file.Close(); }
  };
  const RunningButtons buttons(m_host);
  const FileCloser closer{m_resultFile};

  LoadOptions(controls, static_cast<std::uint8_t>(*depth));
  RunOutcome outcome = WriteListing(controls.StartDir);
  // The listing's end is written when the file is closed, and some file systems report a
  // failed write only then: a refusal there is a write error like any other, shown once.
  if (!m_resultFile.Close() && outcome != RunOutcome::WriteFailed) {
    m_host.ShowErrorBox(kWriteErrorMessage);
    outcome = RunOutcome::WriteFailed;
  }
  return outcome;
}

void ListingRun::LoadOptions(const ControlValues& controls, std::uint8_t maxLevel) {
  m_options.MaxLevel = maxLevel;
  m_state.MoreSiblings.reset();
  m_state.MoreSiblings.set(0);
  m_state.AbortRequested = false;
  m_options.ShowFileNames = controls.FileNames;
  m_options.FilesOnly = controls.FilesOnly && controls.View == ResultView::Flat;
  m_options.DirsUpper = controls.DirsUpper;
  m_options.FilesLower = controls.FilesLower;
  m_options.Encoding = controls.Encoding;
  m_options.LineEnd = controls.LfLineEnds ? "\n" : "\r\n";
  m_options.FlatList = controls.View == ResultView::Flat;
  // The texts, in the character set just chosen.
  const LineText text(m_options);
  std::string startDir;
  text.AppendPlain(startDir, controls.StartDir);
  if (startDir.back() != '/') startDir += '/';
  m_options.StartDir = text.Header(startDir);
  m_options.FilePrefix.clear();
  text.AppendPlain(m_options.FilePrefix, controls.FilePrefix);
}

RunOutcome ListingRun::WriteListing(const std::string& startNative) {
  // The start folder is the one the user named, so a link to a folder is followed there
  // (a trailing "/" makes the system follow it); links met inside the walk never are.
  std::string startFolder = startNative;
  if (startFolder.back() != '/') startFolder += '/';
  Walk walk(m_options, m_state, m_resultFile, [this] { m_host.ProcessMessages(); });
  m_walk = &walk;
  RunOutcome outcome = RunOutcome::Listed;
  try {
    if (!m_options.FilesOnly) m_resultFile.Write(m_options.StartDir + m_options.LineEnd);
    ScanFolder(walk, AT_FDCWD, startFolder.c_str(), m_options.StartDir);
    if (m_state.AbortRequested) outcome = RunOutcome::Aborted;
  } catch (const WriteError&) {
    outcome = RunOutcome::WriteFailed;
  } catch (...) {
    m_walk = nullptr;
    throw;
  }
  m_linesWritten = walk.LinesWritten;
  m_walk = nullptr;
  if (outcome == RunOutcome::WriteFailed) m_host.ShowErrorBox(kWriteErrorMessage);
  return outcome;
}

}  // namespace kestrune
