// Reading the entries of folders, in the order in which the file system returns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace kestrune {

/// What a run wants to know of each entry beyond its name and its type. The reading of a
/// folder finds out exactly that, where it reads the folder: what is not asked for costs
/// nothing (no call of the system is made for it).
struct EntryWants {
  bool Size = false;
  bool Times = false;
  /// Whether a file may be run (Linux only: on Windows no entry has the mark).
  bool Mode = false;
};

/// What an entry is beyond a folder or a file: known from the folder's read where the system
/// tells it there, else where the details are found out.
enum class EntryType : std::uint8_t { Plain, Fifo, Socket, Device };

/// One entry of a folder, as its reading delivers it.
struct FolderEntry {
  /// The name exactly as the file system gave it (native bytes).
  std::string Name;
  /// A folder, or a symbolic link to one.
  bool IsFolder = false;
  /// A symbolic link: never descended into.
  bool IsLink = false;
  /// Hidden from a plain listing: the name begins with a dot on Linux; the Hidden or System
  /// attribute on Windows. Known at no cost; a source that reads ahead does not keep it.
  bool Hidden = false;
  /// A FIFO, a socket or a device; Plain for folders, files and links.
  EntryType Type = EntryType::Plain;
  /// A file that may be run, when EntryWants::Mode asked for it.
  bool Executable = false;
  /// Place of the entry among those its folder delivered: 0 for the first.
  std::uint64_t Position = 0;
  /// What EntryWants asked for; left as they are when it did not. An entry whose details
  /// could not be found out (it vanished meanwhile) has HasDetails false.
  bool HasDetails = false;
  std::uint64_t Size = 0;
  /// The last modification, in seconds since 1970 (UTC).
  std::int64_t Modified = 0;
};

/// Why a folder gave no entries at all.
enum class FolderStatus {
  Open,         // the folder is open; its entries follow
  Unreadable,   // access denied, vanished, not a folder (any more): a property of the folder
  OutOfMemory,  // the program ran short of descriptors or memory: not the folder's fault
};

/// Where a folder lies: its file system (device, volume) and its number there (inode,
/// file ID). Two open folders with the same identity are the same folder.
struct FolderIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Number = 0;
  bool operator==(const FolderIdentity&) const = default;
};

/// A file of a folder read whole: Exists false when there is no such file; Error, the
/// platform's error code, when it is there but could not be read.
struct ChildFile {
  bool Exists = false;
  int Error = 0;
  std::string Text;
};

/// An open folder. A folder that can't be opened delivers no entries. "." and ".." are
/// never delivered. The folder is released when the object is destroyed.
class Folder {
 public:
  virtual ~Folder() = default;
  virtual FolderStatus Status() const = 0;
  /// The platform's error code of a failed open (errno here, GetLastError() on Windows); 0
  /// when the folder is open, or when the reason is not known.
  virtual int ErrorCode() const { return 0; }
  /// Fills `entry` with the next entry; false when there is none left or the read failed.
  /// When memory runs short (std::bad_alloc), the entry not delivered stays the next one.
  virtual bool Next(FolderEntry& entry) = 0;
  /// Once Next has returned false: the platform's error code of the read that failed before
  /// the folder's end, 0 when the folder was read to its end.
  virtual int ReadError() const { return 0; }
  /// Bytes of the program's memory that the reading has filled with the system's records
  /// (the most that one call of the system gave); 0 where the system keeps them itself.
  virtual std::size_t BlockBytes() const { return 0; }
  /// Opens the folder `entry`, which this folder delivered, asking of its entries what this
  /// one was asked. A symbolic link is not followed. Safe to call from several threads at
  /// once, also while this folder is read elsewhere.
  virtual std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) = 0;
  /// Like OpenChild, but a symbolic link (on Windows also a junction) is followed.
  virtual std::unique_ptr<Folder> OpenChildFollowing(const FolderEntry& entry) {
    return OpenChild(entry);
  }
  /// This open folder's identity; false when the system does not tell it.
  virtual bool Identify(FolderIdentity& /*identity*/) const { return false; }
  /// Reads the file `name` of this folder whole (a symbolic link is not followed). Safe to
  /// call from several threads at once, like OpenChild.
  virtual ChildFile ReadChild(const std::string& /*name*/) { return {}; }
};

/// Opens the folders that a listing starts from; their subfolders are opened by their
/// parent (Folder::OpenChild), so that no path length limit applies. Abstract so that a walk
/// can read ahead and tests can stand in for the file system.
class FolderSource {
 public:
  virtual ~FolderSource() = default;
  /// Opens the folder that a listing starts from. `path` is the user's, absolute or
  /// relative to the current folder; a symbolic link to a folder is followed here.
  virtual std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) = 0;
  std::unique_ptr<Folder> OpenStart(std::string_view path) { return OpenStart(path, {}); }
  /// Memory ran short: gives back what it holds for itself, beyond the folders open (what
  /// was read ahead); false when it held nothing.
  virtual bool GiveBack() { return false; }
};

/// What `make` gives, which changes nothing but what it makes; short of memory, once more after
/// `folders` gave back what they hold for themselves (what was read ahead), which a walk alone
/// would have had.
template <typename Make>
auto Retried(FolderSource& folders, Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    if (!folders.GiveBack()) throw;
    return make();
  }
}

/// The folders of the system this program runs on.
FolderSource& SystemFolders();

}  // namespace kestrune
