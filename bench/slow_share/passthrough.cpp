#include "passthrough.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kestrune::passthrough {
namespace {

int g_folderFd = -1;  // the folder shown, opened once; every path is resolved below it
Hooks g_hooks;

// FUSE paths start with "/"; below the folder's descriptor they are relative.
const char* Relative(const char* path) {
  return path[1] == '\0' ? "." : path + 1;
}

// A folder being read: the position of the next entry, and the entry that did not fit in
// the kernel's buffer last time (it comes first in the next call).
struct OpenFolder {
  DIR* Dir = nullptr;
  off_t Offset = 0;
  dirent* Pending = nullptr;
};

OpenFolder* FolderOf(fuse_file_info* fi) {
  return reinterpret_cast<OpenFolder*>(static_cast<std::uintptr_t>(fi->fh));
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  if (g_hooks.GetAttr != nullptr) g_hooks.GetAttr(path);
  return fstatat(g_folderFd, Relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
  const ssize_t length = readlinkat(g_folderFd, Relative(path), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int OpenDir(const char* path, fuse_file_info* fi) {
  if (g_hooks.OpenDir != nullptr) g_hooks.OpenDir(path);
  const int fd = openat(g_folderFd, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return -error;
  }
  fi->fh = reinterpret_cast<std::uintptr_t>(new OpenFolder{dir});
  fi->cache_readdir = 0;
  fi->keep_cache = 0;
  return 0;
}

// Entries go with their position after them, so the kernel can come back for the rest and
// each of its calls reaches this function (and its hook).
int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
            fuse_readdir_flags) {
  if (g_hooks.ReadDir != nullptr) g_hooks.ReadDir(path, offset);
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

}  // namespace

fuse_operations Operations(int folderFd, const Hooks& hooks) {
  g_folderFd = folderFd;
  g_hooks = hooks;
  fuse_operations operations{};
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

}  // namespace kestrune::passthrough
