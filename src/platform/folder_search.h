// Reading the entries of one folder, in the order in which the file system returns them.
#pragma once

#include <memory>
#include <string>

namespace kestrune {

/// One entry of a folder, as its search delivers it.
struct FolderEntry {
  /// The name exactly as the file system gave it (native bytes).
  std::string Name;
  /// A folder, or a symbolic link to one.
  bool IsFolder = false;
  /// A symbolic link: never descended into.
  bool IsLink = false;
};

/// An open search over one folder. A folder that can't be opened gives a search without
/// entries; a read that fails ends the entries in the same silent way. "." and ".." are
/// never delivered. The folder is closed when the search is destroyed.
class FolderSearch {
 public:
  /// Block size of one directory read.
  static constexpr std::size_t kBlockSize = 64 * 1024;

  /// Opens the folder `name` relative to the open folder `parentFd` (AT_FDCWD: relative to
  /// the current folder). A symbolic link in the last component is not followed.
  FolderSearch(int parentFd, const char* name);
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  /// True when the folder could be opened.
  bool IsOpen() const { return m_fd >= 0; }
  /// The open folder's descriptor, to open its subfolders relative to it.
  int Descriptor() const { return m_fd; }

  /// Fills `entry` with the next entry; false when there is none left or the read failed.
  bool Next(FolderEntry& entry);

 private:
  bool Fill();

  int m_fd = -1;
  std::unique_ptr<char[]> m_block;
  std::size_t m_used = 0;
  std::size_t m_offset = 0;
  bool m_done = false;
};

}  // namespace kestrune
