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

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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

// FUSE paths start with "/"; below FOLDER's descriptor they are relative.
const char* Relative(const char* path) {
  return path[1] == '\0' ? "." : path + 1;
}

// Stops answering when `call` on `path` is the chosen one.
void HangIf(Call call, const char* path) {
  if (call != g_call || g_hangPath != path) return;
  const int fd = open(g_settings.Reached, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  for (;;) pause();
}

struct OpenFolder {
  DIR* Dir = nullptr;
  off_t Offset = 0;
  dirent* Pending = nullptr;
};

OpenFolder* FolderOf(fuse_file_info* fi) {
  return reinterpret_cast<OpenFolder*>(static_cast<std::uintptr_t>(fi->fh));
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
  cfg->use_ino = 1;
  // Every read of a folder reaches the server, and an entry's attributes come from a lookup.
  conn->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  return fstatat(g_folderFd, Relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
  const ssize_t length = readlinkat(g_folderFd, Relative(path), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int OpenDir(const char* path, fuse_file_info* fi) {
  HangIf(Call::Opendir, path);
  const int fd = openat(g_folderFd, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return -error;
  }
  fi->fh = reinterpret_cast<std::uintptr_t>(new OpenFolder{dir});
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
            fuse_readdir_flags) {
  HangIf(offset == 0 ? Call::Readdir : Call::ReaddirRest, path);
  OpenFolder& folder = *FolderOf(fi);
  if (offset != folder.Offset) {
    seekdir(folder.Dir, offset);
    folder.Offset = offset;
    folder.Pending = nullptr;
  }
  for (;;) {
    if (folder.Pending == nullptr) {
      errno = 0;
      folder.Pending = readdir(folder.Dir);
      if (folder.Pending == nullptr) return -errno;
    }
    struct stat st {};
    st.st_ino = folder.Pending->d_ino;
    st.st_mode = static_cast<mode_t>(folder.Pending->d_type) << 12;
    const off_t next = telldir(folder.Dir);
    if (fill(buffer, folder.Pending->d_name, &st, next, fuse_fill_dir_flags{}) != 0) return 0;
    folder.Pending = nullptr;
    folder.Offset = next;
  }
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  OpenFolder* folder = FolderOf(fi);
  closedir(folder->Dir);
  delete folder;
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int fd = openat(g_folderFd, Relative(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<unsigned>(fd);
  return 0;
}

int Read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t length = pread(static_cast<int>(fi->fh), buffer, size, offset);
  return length < 0 ? -errno : static_cast<int>(length);
}

int Release(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int StatFs(const char*, struct statvfs* st) {
  return fstatvfs(g_folderFd, st) == 0 ? 0 : -errno;
}

fuse_operations Operations() {
  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readlink = ReadLink;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = ReleaseDir;
  operations.open = Open;
  operations.read = Read;
  operations.release = Release;
  operations.statfs = StatFs;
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
