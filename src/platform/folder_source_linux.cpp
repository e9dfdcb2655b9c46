// Folders on Linux: opened relative to their parent's descriptor and read with getdents64
// in blocks of 64 KiB (glibc's readdir reads 32 KiB at a time).
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/folder_source.h"
#include "platform/user_files_posix.h"

namespace kestrune {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryType TypeOfRecord(unsigned char type) {
  switch (type) {
    case DT_FIFO:
      return EntryType::Fifo;
    case DT_SOCK:
      return EntryType::Socket;
    case DT_CHR:
    case DT_BLK:
      return EntryType::Device;
    default:
      return EntryType::Plain;
  }
}

EntryType TypeOfMode(mode_t mode) {
  if (S_ISFIFO(mode)) return EntryType::Fifo;
  if (S_ISSOCK(mode)) return EntryType::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryType::Device;
  return EntryType::Plain;
}

// Whether the details asked for need a look at the entry's own record (its mode is wanted
// for files alone).
bool NeedsLook(unsigned char type, const EntryWants& wants) {
  return type == DT_UNKNOWN || wants.Size || wants.Times || (wants.Mode && type == DT_REG);
}

// Looks at the entry `name` itself, not where a link leads. An entry that vanished before
// it could be looked at is a file with no details; any other failure is the system's error
// code, and the entry can't be listed.
int LookAt(int folderFd, const char* name, unsigned char type, const EntryWants& wants,
           FolderEntry& entry) {
  entry.Type = TypeOfRecord(type);
  entry.Executable = false;
  if (NeedsLook(type, wants)) {
    struct stat info;
    if (Uninterrupted([&] { return fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW); }) != 0) {
      if (errno != ENOENT) return errno;
      entry.Size = 0;  // vanished: no size, not the one of the entry before
      entry.Modified = 0;
      return 0;
    }
    entry.HasDetails = true;
    entry.Size = static_cast<std::uint64_t>(info.st_size);
    entry.Modified = info.st_mtim.tv_sec;
    entry.Executable = S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    if (type == DT_UNKNOWN) {
      entry.IsFolder = S_ISDIR(info.st_mode);
      entry.Type = TypeOfMode(info.st_mode);
      type = S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
  }
  if (type == DT_LNK) {
    // A link that leads nowhere, or to no folder, is a file.
    struct stat target;
    entry.IsLink = true;
    entry.IsFolder = Uninterrupted([&] { return fstatat(folderFd, name, &target, 0); }) == 0 &&
                     S_ISDIR(target.st_mode);
  }
  return 0;
}

// Read blocks of folders that have been released, kept for the next folders of the same
// thread: a fresh 64 KiB block for every folder costs the allocator a trip to the system
// and page faults each time. Giving a block back happens in destructors, also while a
// failed allocation unwinds the walk, so it never allocates: the list is a fixed array,
// and a block that can't be kept is freed. The list has no destructor of its own (the C
// library would have to allocate to register one for each thread); a thread's key frees
// its blocks when the thread ends. One block a thread: the next folder it reads takes it,
// and with dozens of threads reading ahead more would hold megabytes outside any budget.
constexpr std::size_t kKeptBlocks = 1;

struct KeptBlockList {
  char* Blocks[kKeptBlocks];
  std::size_t Count;
  bool Registered;
};

thread_local KeptBlockList t_kept;

void FreeKeptBlocks(void* list) {
  auto& kept = *static_cast<KeptBlockList*>(list);
  while (kept.Count > 0) delete[] kept.Blocks[--kept.Count];
  kept.Registered = false;
}

// The key whose destructor frees a thread's kept blocks; creating it allocates nothing.
bool ThreadKey(pthread_key_t& key) {
  static pthread_key_t created;
  static const bool exists = pthread_key_create(&created, FreeKeptBlocks) == 0;
  key = created;
  return exists;
}

std::unique_ptr<char[]> TakeBlock() {
  KeptBlockList& kept = t_kept;
  if (kept.Count > 0) return std::unique_ptr<char[]>(kept.Blocks[--kept.Count]);
  // Blocks are kept only by a thread that will free them when it ends. Registering is
  // tried once per thread, here and not in a destructor; when it fails, blocks are freed.
  if (!kept.Registered) {
    pthread_key_t key;
    kept.Registered = ThreadKey(key) && pthread_setspecific(key, &kept) == 0;
  }
  return std::make_unique_for_overwrite<char[]>(kBlockSize);
}

void GiveBackBlock(std::unique_ptr<char[]> block) {
  KeptBlockList& kept = t_kept;
  if (block && kept.Registered && kept.Count < kKeptBlocks) {
    kept.Blocks[kept.Count++] = block.release();
  }
}

FolderStatus StatusOfFailedOpen(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM ? FolderStatus::OutOfMemory
                                                               : FolderStatus::Unreadable;
}

int OpenFolder(int parentFd, const char* name, int flags) {
  return Uninterrupted(
      [&] { return openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags); });
}

class LinuxFolder final : public Folder {
 public:
  LinuxFolder(int parentFd, const char* name, int flags, const EntryWants& wants)
      : m_wants(wants),
        m_fd(OpenFolder(parentFd, name, flags)),
        m_error(m_fd >= 0 ? 0 : errno),
        m_status(m_fd >= 0 ? FolderStatus::Open : StatusOfFailedOpen(m_error)) {}
  ~LinuxFolder() override {
    // Never retried: Linux releases the descriptor even when a signal interrupts the close.
    if (m_fd >= 0) close(m_fd);
    GiveBackBlock(std::move(m_block));
  }
  LinuxFolder(const LinuxFolder&) = delete;
  LinuxFolder& operator=(const LinuxFolder&) = delete;

  FolderStatus Status() const override { return m_status; }
  int ErrorCode() const override { return m_error; }
  int ReadError() const override { return m_readError; }
  std::size_t BlockBytes() const override { return m_filled; }

  bool Next(FolderEntry& entry) override {
    while (m_fd >= 0 && !m_done) {
      if (m_offset >= m_used && !Fill()) break;
      const auto* record = reinterpret_cast<const dirent64*>(m_block.get() + m_offset);
      if (IsDotOrDotDot(record->d_name)) {
        m_offset += record->d_reclen;
        continue;
      }
      // The name first: when memory runs short there, the entry is still the next one.
      entry.Name.assign(record->d_name);
      m_offset += record->d_reclen;
      entry.IsFolder = record->d_type == DT_DIR;
      entry.IsLink = false;
      entry.Hidden = record->d_name[0] == '.';
      entry.HasDetails = false;
      if (const int error = LookAt(m_fd, record->d_name, record->d_type, m_wants, entry)) {
        // Its type unknown, the entry would be guessed: it is left out, and the folder is
        // not wholly listed.
        if (m_readError == 0) m_readError = error;
        continue;
      }
      entry.Position = m_delivered++;
      return true;
    }
    return false;
  }

  std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
    return std::make_unique<LinuxFolder>(m_fd, entry.Name.c_str(), O_NOFOLLOW, m_wants);
  }

  std::unique_ptr<Folder> OpenChildFollowing(const FolderEntry& entry) override {
    return std::make_unique<LinuxFolder>(m_fd, entry.Name.c_str(), 0, m_wants);
  }

  bool Identify(FolderIdentity& identity) const override {
    struct stat info;
    if (m_fd < 0 || fstat(m_fd, &info) != 0) return false;
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
  }

  ChildFile ReadChild(const std::string& name) override {
    if (m_fd < 0) return {};
    return ReadOpenedFile(Uninterrupted(
        [&] { return openat(m_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY); }));
  }

 private:
  bool Fill() {
    if (!m_block) m_block = TakeBlock();
    const ssize_t got = Uninterrupted([&] { return getdents64(m_fd, m_block.get(), kBlockSize); });
    // A folder removed while it is read has no more entries (ENOENT): that is its end. Any
    // other failure leaves the rest of it unread.
    if (got < 0 && errno != ENOENT && m_readError == 0) m_readError = errno;
    if (got <= 0) {
      // A folder read to its end may stay open a long while (its subfolders are opened from
      // it): its block serves the next folder at once.
      m_done = true;
      GiveBackBlock(std::move(m_block));
      return false;
    }
    m_used = static_cast<std::size_t>(got);
    m_filled = std::max(m_filled, m_used);
    m_offset = 0;
    return true;
  }

  const EntryWants m_wants;
  const int m_fd;
  const int m_error;
  int m_readError = 0;
  const FolderStatus m_status;
  std::unique_ptr<char[]> m_block;
  std::size_t m_used = 0;
  std::size_t m_filled = 0;  // the most m_used
  std::size_t m_offset = 0;
  std::uint64_t m_delivered = 0;
  bool m_done = false;
};

class LinuxFolders final : public FolderSource {
 public:
  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override {
    // A trailing "/" makes the system follow a link in the last component.
    std::string name(path);
    if (name.empty() || name.back() != '/') name += '/';
    return std::make_unique<LinuxFolder>(AT_FDCWD, name.c_str(), 0, wants);
  }
};

}  // namespace

FolderSource& SystemFolders() {
  static LinuxFolders folders;
  return folders;
}

}  // namespace kestrune
