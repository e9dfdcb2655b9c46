// Folders read ahead of a depth-first walk by a pool of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/folder_source.h"
#include "platform/threads.h"

namespace kestrune {

class EntryBlock;

/// How far the pool may read ahead of the walk. One budget, whatever the number of threads.
struct ReadAheadBudget {
  /// Folders read ahead, or being read, and not yet entered by the walk. Folders that the
  /// walk will enter within the next few (as many as there are threads) may go up to twice
  /// this figure, so that folders far ahead never hold up the near ones. Small folders on a
  /// warm cache take the walk a few microseconds each: 256 of them ahead (as once) lasted it
  /// a millisecond, and the threads that a full budget put to sleep woke too late (bench/warm,
  /// 1,000,000 entries: about 15% less time with 2,048). Bytes bound them first.
  std::size_t Folders = 2048;
  /// Bytes held for those folders: their entries (names and records, sorted or not), the
  /// subfolders found among them, what the threads are reading and the blocks they keep.
  /// Folders far ahead may take half of it, the near ones all of it. A folder that must be
  /// sorted whole and outgrows it is dropped unless the walk needs it next; the walk then
  /// has it read when it gets there.
  std::size_t Bytes = 4 * 1024 * 1024;
  /// Entries of one folder read at a time, in bytes: the rest of a wide folder is read a
  /// block at a time as the walk gets to it.
  std::size_t BytesPerFolder = 64 * 1024;
  /// Open folders that the pool may hold on top of the walk's own.
  std::size_t Descriptors = 256;
  /// What an open folder not read to its end holds in the system's reading (on Linux its
  /// block of records), counted in Bytes for each folder held so. A folder being read counts
  /// what the system's records fill (Folder::BlockBytes).
  std::size_t BytesPerOpenFolder = 64 * 1024;
};

/// Starts a thread that runs `work`. Throws std::system_error when the system has no thread
/// to give.
using ThreadStarter = std::function<Thread(std::function<void()> work)>;

/// Whether the entry named `a` comes before the one named `b` in the order in which the walk
/// lists a folder's entries (a strict weak order).
using EntryOrder = std::function<bool(std::string_view a, std::string_view b)>;

/// What a pool needs of the run around it; every member may be left empty.
struct ReadAheadHooks {
  /// Called every few milliseconds while the walk waits for a thread's answer; true means
  /// the run is being aborted: an answer that does not come within a tenth of a second more
  /// (the system holds it up) is given up: the folder delivers no more entries. Once one is
  /// given up, later ones are given up at once.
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
/// sees exactly what it would see reading for itself.
///
/// The walk never calls the system itself while there are threads: a folder that no thread
/// has read yet, the start folder and the rest of a wide folder are read by a thread at the
/// walk's request, ahead of any reading ahead, and the walk waits for the answer in a wait
/// that dispatches and that an abort ends (ReadAheadHooks::GiveUpWaiting). A thread that
/// can't be started leaves the pool with fewer, down to none; a thread that runs out of
/// memory ends; with no thread left the walk reads every folder itself. The walk calls
/// OpenStart, OpenChild, Stop and the folders' Next from one thread.
class ReadAhead final : public FolderSource {
 public:
  ReadAhead(FolderSource& system, unsigned jobs, int maxLevel, const ReadAheadBudget& budget = {},
            ReadAheadHooks hooks = {});
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  std::unique_ptr<Folder> OpenStart(std::string_view path) override;
  std::unique_ptr<Folder> OpenChild(Folder& parent, const FolderEntry& entry) override;

  /// Ends all reading ahead: what the threads read ahead is dropped, and no folder may be
  /// opened after it (the walk enters none after an abort). Folders that the walk holds open
  /// go on delivering their entries, read at its request, within a tenth of a second each
  /// (see GiveUpWaiting). The threads end with the object: they are joined, and a thread
  /// still waiting for the system then is left to end by itself once its call returns (it
  /// touches nothing but what it shares with the pool).
  void Stop();

  class Pool;
  struct Node;
  struct Job;

 private:
  class AheadFolder;
  enum class Answer;

  std::unique_ptr<Folder> OpenHere(Folder* from, const FolderEntry& entry, int depth,
                                   std::shared_ptr<Node> node);
  /// `lock`: the pool's, when the walk holds it already.
  std::unique_ptr<Folder> OpenThroughThread(const std::shared_ptr<Folder>& from,
                                            const FolderEntry& entry, int depth,
                                            std::shared_ptr<Node> node,
                                            std::unique_lock<std::mutex> lock);
  std::unique_ptr<Folder> FromAnswer(Job& job, int depth, std::shared_ptr<Node> node);
  std::unique_ptr<Folder> NotRead(int depth);
  /// Hands `job` to a thread and waits for its answer; `held`: the pool's lock, when the
  /// walk holds it already.
  Answer Ask(const std::shared_ptr<Job>& job, std::unique_lock<std::mutex> held = {});
  /// Hands `job` to a thread without waiting; false when no thread is left to take it.
  bool AskAhead(const std::shared_ptr<Job>& job);
  /// Waits for the answer to a job asked for ahead.
  Answer Await(Job& job);
  Answer WaitForAnswer(Job& job, std::unique_lock<std::mutex>& lock);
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
  bool m_gaveUp = false;            // an answer was given up: the rest are, at once
  FolderEntry m_scratch;            // the walk's entry while it reads into memory
  std::vector<EntryBlock> m_spare;  // blocks of folders the walk is done with
  /// Folders let go of under the lock, closed outside it; reserved, so that a destructor
  /// never allocates for it (when it is full, a folder is closed under the lock).
  std::vector<std::shared_ptr<Folder>> m_closings;
  std::vector<bool> m_inCallAtEnd;  // by thread, sized at the start
};

/// Threads of reading ahead that have not ended yet, in the whole process: once every pool
/// has stopped, those left waiting for the system. A program that ends while there are any
/// must end without running the destructors of its static objects.
std::size_t ReadAheadThreadsRunning();

}  // namespace kestrune
