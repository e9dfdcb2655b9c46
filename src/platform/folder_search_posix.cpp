#include "platform/folder_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Classifies an entry whose type the directory read left open or that is a link. An entry
// that vanished before it could be looked at counts as a file.
void Classify(int folderFd, const char* name, unsigned char type, FolderEntry& entry) {
  struct stat info;
  if (type == DT_UNKNOWN) {
    if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISLNK(info.st_mode)) {
      entry.IsFolder = S_ISDIR(info.st_mode);
      return;
    }
  }
  entry.IsLink = true;
  entry.IsFolder = fstatat(folderFd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// Read blocks of searches that have ended, kept for the next searches: a fresh 64 KiB block
// for every folder costs the allocator a trip to the system and page faults each time.
constexpr std::size_t kKeptBlocks = 16;

std::vector<std::unique_ptr<char[]>>& KeptBlocks() {
  // Reserved at once, so that giving a block back (in a destructor) never allocates.
  thread_local std::vector<std::unique_ptr<char[]>> blocks = [] {
    std::vector<std::unique_ptr<char[]>> reserved;
    reserved.reserve(kKeptBlocks);
    return reserved;
  }();
  return blocks;
}

std::unique_ptr<char[]> TakeBlock() {
  auto& blocks = KeptBlocks();
  if (blocks.empty()) return std::make_unique_for_overwrite<char[]>(FolderSearch::kBlockSize);
  std::unique_ptr<char[]> block = std::move(blocks.back());
  blocks.pop_back();
  return block;
}

void GiveBackBlock(std::unique_ptr<char[]> block) {
  auto& blocks = KeptBlocks();
  if (block && blocks.size() < kKeptBlocks) blocks.push_back(std::move(block));
}

}  // namespace

FolderSearch::FolderSearch(int parentFd, const char* name)
    : m_fd(openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
  m_done = m_fd < 0;
}

FolderSearch::~FolderSearch() {
  if (m_fd >= 0) close(m_fd);
  GiveBackBlock(std::move(m_block));
}

bool FolderSearch::Fill() {
  if (!m_block) m_block = TakeBlock();
  const ssize_t got = getdents64(m_fd, m_block.get(), kBlockSize);
  if (got <= 0) {
    m_done = true;
    return false;
  }
  m_used = static_cast<std::size_t>(got);
  m_offset = 0;
  return true;
}

bool FolderSearch::Next(FolderEntry& entry) {
  while (!m_done) {
    if (m_offset >= m_used && !Fill()) break;
    const auto* record = reinterpret_cast<const dirent64*>(m_block.get() + m_offset);
    m_offset += record->d_reclen;
    if (IsDotOrDotDot(record->d_name)) continue;
    entry.Name.assign(record->d_name);
    entry.IsFolder = record->d_type == DT_DIR;
    entry.IsLink = false;
    if (record->d_type == DT_UNKNOWN || record->d_type == DT_LNK) {
      Classify(m_fd, record->d_name, record->d_type, entry);
    }
    return true;
  }
  return false;
}

}  // namespace kestrune
