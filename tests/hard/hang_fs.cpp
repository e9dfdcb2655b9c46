// kestrune-hang-fs: a read-only passthrough file system that stops answering, as a network
// share or sshfs does when its server dies, for the tests of a walk that must not be held
// hostage by it.
//
//   kestrune-hang-fs --hang=PATH --on=CALL --reached=FILE FOLDER MOUNTPOINT [FUSE OPTIONS]
//
// Shows FOLDER at MOUNTPOINT, read-only, and answers every request at once, except the one
// chosen: CALL on the folder PATH (relative to FOLDER, "." for FOLDER itself). CALL is
// "opendir" (opening the folder), "readdir" (its first read) or "readdir-rest" (a read
// after its first, in a folder larger than one read). That request is never answered: its
// thread blocks until the server is killed, which ends every request still waiting. Before
// it blocks, the server creates FILE, so a test knows that the call has been reached.
#define FUSE_USE_VERSION 312

#include <fcntl.h>
#include <fuse.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "passthrough.h"

namespace {

struct Settings {
  const char* Hang = nullptr;
  const char* On = nullptr;
  const char* Reached = nullptr;
  const char* Folder = nullptr;
};

enum class Call { Opendir, Readdir, ReaddirRest };

Settings g_settings;
Call g_call = Call::Opendir;
std::string g_hangPath;  // as FUSE names it: "/" or "/a/b"
int g_folderFd = -1;

// Stops answering when `call` on `path` is the chosen one.
void HangIf(Call call, const char* path) {
  if (call != g_call || g_hangPath != path) return;
  const int fd = open(g_settings.Reached, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  for (;;) pause();
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
  cfg->use_ino = 1;
  // Every read of a folder reaches the server, and an entry's attributes come from a lookup.
  conn->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  return nullptr;
}

fuse_operations Operations() {
  kestrune::passthrough::Hooks hooks;
  hooks.OpenDir = [](const char* path) { HangIf(Call::Opendir, path); };
  hooks.ReadDir = [](const char* path, off_t offset) {
    HangIf(offset == 0 ? Call::Readdir : Call::ReaddirRest, path);
  };
  fuse_operations operations = kestrune::passthrough::Operations(g_folderFd, hooks);
  operations.init = Init;
  return operations;
}

const fuse_opt kOptions[] = {
    {"--hang=%s", offsetof(Settings, Hang), 0},
    {"--on=%s", offsetof(Settings, On), 0},
    {"--reached=%s", offsetof(Settings, Reached), 0},
    FUSE_OPT_END,
};

// The first operand is FOLDER; the rest (the mount point) go on to the FUSE library.
int TakeFolder(void* data, const char* argument, int key, fuse_args*) {
  auto* settings = static_cast<Settings*>(data);
  if (key != FUSE_OPT_KEY_NONOPT || settings->Folder != nullptr) return 1;
  settings->Folder = argument;
  return 0;
}

bool ParseCall(const char* text) {
  if (std::strcmp(text, "opendir") == 0) {
    g_call = Call::Opendir;
  } else if (std::strcmp(text, "readdir") == 0) {
    g_call = Call::Readdir;
  } else if (std::strcmp(text, "readdir-rest") == 0) {
    g_call = Call::ReaddirRest;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &g_settings, kOptions, TakeFolder) != 0) return 2;
  if (g_settings.Folder == nullptr || g_settings.Hang == nullptr || g_settings.On == nullptr ||
      g_settings.Reached == nullptr || !ParseCall(g_settings.On)) {
    std::fprintf(stderr,
                 "usage: kestrune-hang-fs --hang=PATH --on=opendir|readdir|readdir-rest "
                 "--reached=FILE FOLDER MOUNTPOINT [FUSE OPTIONS]\n");
    return 2;
  }
  const std::string hang = g_settings.Hang;
  g_hangPath = hang == "." ? "/" : "/" + hang;
  g_folderFd = open(g_settings.Folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (g_folderFd < 0) {
    std::perror(g_settings.Folder);
    return 1;
  }
  fuse_opt_insert_arg(&args, 1, "-oro,fsname=kestrune-hang-fs");
  const fuse_operations operations = Operations();
  const int result = fuse_main(args.argc, args.argv, &operations, nullptr);
  fuse_opt_free_args(&args);
  return result;
}
