#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "listing/read_ahead.h"
#include "platform/path.h"

namespace kestrune::test {

const std::vector<Reading>& Readings() {
  static const std::vector<Reading> readings = {
      {"one folder at a time", 1, {}},
      {"read ahead", 4, {}},
      {"read ahead in parts", 8, {.Folders = 1, .Bytes = 1, .BytesPerFolder = 1}},
      // The threads wait for the walk to let go of folders again and again.
      {"read ahead, two folders open at most", 3, {.Descriptors = 2}},
  };
  return readings;
}
namespace fs = std::filesystem;

std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '/', kPathSeparator);
  return path;
}

fs::path PathOf(const std::string& native) {
  return fs::path(std::u8string(native.begin(), native.end()));
}

std::string TempDir::operator/(const std::string& relative) const {
  return m_path + kPathSeparator + Native(relative);
}

std::string TempDir::MakeDir(const std::string& relative) const {
  fs::create_directories(PathOf(*this / relative));
  return *this / relative;
}

std::string TempDir::MakeFile(const std::string& relative, const std::string& content) const {
  const std::string path = *this / relative;
  fs::create_directories(PathOf(path).parent_path());
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> EntriesInOrder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(PathOf(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::u8string name = it->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void RecordingHost::SetStartEnabled(bool enabled) {
  StartEnabled = enabled;
  Events.push_back(std::string("start:") + (enabled ? "on" : "off"));
}

void RecordingHost::SetAbortEnabled(bool enabled) {
  AbortEnabled = enabled;
  Events.push_back(std::string("abort:") + (enabled ? "on" : "off"));
}

void RecordingHost::ShowErrorBox(const std::string& text) {
  ErrorBoxes.push_back(text);
  Events.push_back("error:" + text);
}

void RecordingHost::ShowMessage(const std::string& text) {
  Messages.push_back(text);
  Events.push_back("message:" + text);
}

void RecordingHost::ProcessMessages() {
  ++Dispatches;
  if (OnDispatch) OnDispatch(Dispatches);
}

struct StuckFolders::Watched final : PassingFolder {
  Watched(StuckFolders& source, std::unique_ptr<Folder> inner)
      : PassingFolder(std::move(inner)), Source(source) {}
  std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
    Source.WaitIfStuck(entry);
    return std::make_unique<Watched>(Source, Inner->OpenChild(entry));
  }
  StuckFolders& Source;
};

std::unique_ptr<Folder> StuckFolders::OpenStart(std::string_view path, const EntryWants& wants) {
  return std::make_unique<Watched>(*this, SystemFolders().OpenStart(path, wants));
}

void StuckFolders::WaitIfStuck(const FolderEntry& entry) {
  if (entry.Name != "stuck") return;
  std::unique_lock lock(m_mutex);
  m_stuck = true;
  m_changed.notify_all();
  m_changed.wait(lock, [&] { return m_released; });
}

bool StuckFolders::Stuck() {
  const std::lock_guard lock(m_mutex);
  return m_stuck;
}

void StuckFolders::WaitUntilStuck() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return m_stuck; });
}

void StuckFolders::Release() {
  const std::lock_guard lock(m_mutex);
  m_released = true;
  m_changed.notify_all();
}

StaticsCheck::~StaticsCheck() {
  if (ReadAheadThreadsRunning() == 0) return;
  std::fputs("a static object was destroyed while a thread was stuck\n", stderr);
  std::_Exit(3);
}

ControlValues DefaultControls(const std::string& startDir, const std::string& resultFile) {
  ControlValues controls;
  controls.StartDir = startDir;
  controls.MaxLevel = "255";
  controls.FilePrefix = ">";
  controls.ResultFile = resultFile;
  return controls;
}

}  // namespace kestrune::test
