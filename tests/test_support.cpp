#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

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

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kestrune-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  // Give every folder back its rights first, so that tests may leave unreadable ones.
  std::error_code error;
  chmod(m_path.c_str(), 0700);
  for (auto it = fs::recursive_directory_iterator(
           m_path, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      chmod(it->path().c_str(), 0700);
    }
  }
  fs::remove_all(m_path, error);
}

std::string TempDir::operator/(const std::string& relative) const {
  return m_path + "/" + relative;
}

std::string TempDir::MakeDir(const std::string& relative) const {
  fs::create_directories(*this / relative);
  return *this / relative;
}

std::string TempDir::MakeFile(const std::string& relative, const std::string& content) const {
  const std::string path = *this / relative;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TempDir::MakeLink(const std::string& relative, const std::string& target) const {
  const std::string path = *this / relative;
  if (symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> EntriesInOrder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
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

ControlValues DefaultControls(const std::string& startDir, const std::string& resultFile) {
  ControlValues controls;
  controls.StartDir = startDir;
  controls.MaxLevel = "255";
  controls.FilePrefix = ">";
  controls.ResultFile = resultFile;
  return controls;
}

ProgramResult RunCli(const std::vector<std::string>& arguments, const std::string& workDir,
                     const std::string& standardOutput) {
  TempDir capture;
  const std::string outPath = standardOutput.empty() ? capture / "out" : standardOutput;
  const std::string errPath = capture / "err";
  const std::string cli = KESTRUNE_CLI_PATH;
  const std::string absoluteCli = fs::absolute(cli).string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(absoluteCli.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  ProgramResult result;
  if (posix_spawn(&pid, absoluteCli.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (standardOutput.empty()) result.Out = ReadFile(outPath);
  result.Err = ReadFile(errPath);
  return result;
}

}  // namespace kestrune::test
