// Folders read ahead of a depth-first walk by a pool of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/folder_source.h"
#include "platform/threads.h"

namespace kestrune {

class EntryBlock;

/// How far the pool may read ahead of the walk.
struct ReadAheadBudget {
  /// Folders read ahead and not yet entered by the walk. Folders that the walk will enter
  /// within the next few (as many as there are threads) may go up to twice this figure, so
  /// that folders far ahead never hold up the near ones.
  std::size_t Folders = 256;
  /// Bytes of entries held for those folders, with the same allowance.
  std::size_t Bytes = 2 * 1024 * 1024;
  /// Entries of one folder read at a time, in bytes: the rest of a wide folder is read by
  /// the walk as it goes.
  std::size_t BytesPerFolder = 64 * 1024;
  /// Open folders that the pool may hold on top of the walk's own.
  std::size_t Descriptors = 256;
};

/// Starts a thread that runs `work`. Throws std::system_error when the system has no thread
/// to give.
using ThreadStarter = std::function<Thread(std::function<void()> work)>;

/// Puts the entries of one folder in the order in which the walk lists them.
using EntryOrder = std::function<void(std::vector<FolderEntry>& entries)>;

/// What a pool needs of the run around it; every member may be left empty.
struct ReadAheadHooks {
  /// Called every few milliseconds while the walk waits for a folder that a thread is
  /// reading; true means the run is being aborted: a folder that does not come within a
  /// tenth of a second more (the system holds it up) is given up and delivers no entries.
  std::function<bool()> GiveUpWaiting;
  /// The order of each folder's entries; none: the order of the system's read.
  EntryOrder Order;
  /// How the threads are started; none: with a stack of a quarter of a megabyte.
  ThreadStarter StartThread;
};

/// A source of folders for a walk that enters folders depth first, in the order in which
/// their parents deliver them, and no deeper than `maxLevel` (the start folder's entries
/// are at level 1). While the walk lists a folder, up to `jobs` threads open and read the
/// folders that it will enter next, nearest first, through `system`, and hand each over
/// whole; the walk then takes their entries from memory. Every folder is read once and
/// delivers its entries in the order of the system's read (or `hooks.Order`'s), so a walk
/// sees exactly what it would see reading for itself. A thread that can't be started
/// leaves the pool with fewer, down to none: the walk then reads every folder itself. The
/// walk calls OpenStart, OpenChild and the folders' Next from one thread.
class ReadAhead final : public FolderSource {
 public:
  ReadAhead(FolderSource& system, unsigned jobs, int maxLevel, const ReadAheadBudget& budget = {},
            ReadAheadHooks hooks = {});
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  std::unique_ptr<Folder> OpenStart(std::string_view path) override;
  std::unique_ptr<Folder> OpenChild(Folder& parent, const FolderEntry& entry) override;

  /// Ends all reading ahead within a fraction of a second: what the threads read is dropped,
  /// the threads are joined, and a thread still waiting for the system then is left to end
  /// by itself once its call returns (it touches nothing but what it shares with the pool).
  /// Folders that the walk holds open go on delivering their entries, read by the walk
  /// itself; no folder may be opened after it (the walk enters none after an abort).
  void Stop();

  class Pool;
  struct Node;

 private:
  class AheadFolder;

  std::unique_ptr<Folder> ReadHere(Folder* from, const FolderEntry& entry, int depth,
                                   std::shared_ptr<Node> node);
  void KeepSpare(EntryBlock& block);
  EntryBlock TakeSpare();

  static constexpr std::size_t kSpareBlocks = 64;

  FolderSource& m_system;
  const int m_maxLevel;
  const bool m_ordered;
  std::function<bool()> m_giveUpWaiting;
  std::shared_ptr<Pool> m_pool;
  std::vector<Thread> m_threads;
  bool m_stopped = false;
  FolderEntry m_scratch;            // the walk's entry while it reads into memory
  std::vector<EntryBlock> m_spare;  // blocks of folders the walk is done with
};

/// Threads of reading ahead that have not ended yet, in the whole process: once every pool
/// has stopped, those left waiting for the system. A program that ends while there are any
/// must end without running the destructors of its static objects.
std::size_t ReadAheadThreadsRunning();

}  // namespace kestrune
