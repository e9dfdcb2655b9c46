#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "test_support.h"

extern char** environ;

namespace kestrune::test {

namespace fs = std::filesystem;

const char* const kNullDevice = "/dev/null";

bool SetModified(const std::string& path, std::int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool MakeFifo(const std::string& path) {
  return mkfifo(path.c_str(), 0600) == 0;
}

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = (fs::path(parent) / "kestrune-test-XXXXXX").string();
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

std::string TempDir::MakeLink(const std::string& relative, const std::string& target) const {
  const std::string path = *this / relative;
  if (symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
  return path;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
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

CliLanguage::CliLanguage(const std::string& language) {
  // The locales, made once for every test of the program, in a folder removed at its end.
  static const TempDir locales;
  static const bool made = [] {
    for (const char* locale : {"ru_RU", "en_US"}) {
      const std::string command = std::string("localedef -i ") + locale + " -f UTF-8 '" +
                                  (locales / locale) + ".UTF-8' >/dev/null 2>&1";
      // localedef says 1 for warnings about parts of a locale that no program here reads.
      const int status = std::system(command.c_str());
      if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;
    }
    return true;
  }();
  m_available = made;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LOCPATH"}) {
    const char* value = std::getenv(name);
    m_saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
    unsetenv(name);
  }
  setenv("LOCPATH", locales.Path().c_str(), 1);
  setenv("LC_MESSAGES", language == "ru" ? "ru_RU.UTF-8" : "en_US.UTF-8", 1);
}

CliLanguage::~CliLanguage() {
  for (const Saved& saved : m_saved) {
    if (saved.Set) {
      setenv(saved.Name.c_str(), saved.Value.c_str(), 1);
    } else {
      unsetenv(saved.Name.c_str());
    }
  }
}

}  // namespace kestrune::test
