// What the walk and the threads of reading ahead share: the folders read ahead, the queue of
// folders to read, the budget. Used by read_ahead.cpp only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "listing/entry_block.h"
#include "listing/read_ahead.h"

namespace kestrune {

/// A folder that the walk has entered or will enter. Guarded by the pool's mutex, but for
/// what the thread that reads it does before handing it over.
struct ReadAhead::Node {
  enum class State {
    Reading,  // a thread reads it
    Ready,    // read ahead, waiting for the walk
    Retry,    // a thread ran short of descriptors: the walk opens it itself
    Entered,  // the walk lists it
    Dropped,  // no longer wanted; a thread still reading it throws its work away
  };
  /// The place of each folder on the way down from the start folder among the entries of
  /// its parent. The walk enters folders in the order of these paths.
  std::vector<std::uint32_t> Path;
  State Is = State::Reading;
  FolderStatus Status = FolderStatus::Open;
  /// The open folder, kept while subfolders remain to be opened from it, or entries to be
  /// read by the walk; for a folder to retry, the folder to open it from.
  std::shared_ptr<Folder> Open;
  /// Read ahead, until the walk enters the folder.
  EntryBlock Entries;
  std::size_t Bytes = 0;  // of Entries, while held
  bool Complete = false;  // Entries hold the last entry
  Subfolders Below;
  bool Queued = false;  // in the pool's queue

  /// The level of its entries: 1 for the start folder.
  int Depth() const { return static_cast<int>(Path.size()) + 1; }
};

/// One read of a folder: its first entries (or all of them) and its subfolders among them.
struct FolderRead {
  std::shared_ptr<Folder> Open;
  FolderStatus Status = FolderStatus::Open;
  EntryBlock Entries;
  bool Complete = false;
  Subfolders Below;
};

/// The state that the walk and the threads share, each owning it: a thread that a stop left
/// waiting in a call of the system finds it still there when the call returns.
class ReadAhead::Pool {
 public:
  using Closings = std::vector<std::shared_ptr<Folder>>;

  /// How long the walk and a stop wait for a thread to come back from the system before they
  /// leave it behind.
  static constexpr auto kGrace = std::chrono::milliseconds(100);

  Pool(unsigned jobs, int maxLevel, const ReadAheadBudget& budget, EntryOrder order);

  /// The life of thread `worker`: reads folders until the pool stops.
  void Work(FolderSource& system, std::size_t worker);

  /// Reads the next entries of `folder` into `read.Entries`: all of them when there is an
  /// order, else up to the budget of one folder; collects the subfolders among them, the
  /// first of them at `firstIndex`, when their level is one the walk enters.
  void ReadEntries(Folder& folder, int depth, std::uint32_t firstIndex, FolderEntry& scratch,
                   FolderRead& read) const;

  /// Takes Mutex. It is held for moments only: trying a while costs less than sleeping.
  std::unique_lock<std::mutex> Lock();
  void Relock(std::unique_lock<std::mutex>& lock);

  // The rest is called with Mutex held.

  /// The walk goes on with the next subfolder of `parent`, the entry at `index`: its node,
  /// which is Entered when no thread took it (the walk reads it), or none when `parent`
  /// does not know it.
  std::shared_ptr<Node> EnterNext(Node& parent, std::uint64_t index, Closings& closings);
  /// Waits while a thread reads `node`, asking `giveUp` every few milliseconds; once it says
  /// so, waits kGrace more at most. False when it gave the wait up.
  bool WaitWhileReading(std::unique_lock<std::mutex>& lock, Node& node,
                        const std::function<bool()>& giveUp);
  /// The walk enters `node`, read ahead or given up.
  void Enter(Node& node, Closings& closings);
  void GiveUp(Node& node, Closings& closings);
  /// The walk read more entries of `node`, open as `open`: the subfolders among them.
  void AddSubfolders(const std::shared_ptr<Node>& node, FolderRead& read,
                     const std::shared_ptr<Folder>& open);
  /// Forgets the subfolders of `node` that the walk has not entered.
  void DropBelow(Node& node, Closings& closings);
  /// Drops everything read ahead and tells the threads to end; returns which of them were
  /// still in a call of the system after waiting `grace` for them.
  std::vector<bool> Stop(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds grace,
                         Closings& closings);
  void SetThreads(std::size_t count) { m_threads = count; }

  std::mutex Mutex;

 private:
  struct Queued {
    std::shared_ptr<Node> Parent;
    std::uint32_t Next;  // index of the parent's next subfolder to take
  };

  static constexpr int kLockTries = 200;

  static bool QueueAfter(const Queued& a, const Queued& b);
  bool Take(std::unique_lock<std::mutex>& lock, std::shared_ptr<Node>& node,
            std::shared_ptr<Folder>& from, FolderEntry& entry, Closings& closings);
  void Sleep(std::unique_lock<std::mutex>& lock);
  void WakeOne();
  void Publish(const std::shared_ptr<Node>& node, FolderRead& read, std::shared_ptr<Folder>& from,
               Closings& closings);
  bool WorkAffordable();
  bool CleanQueueTop();
  void Enqueue(const std::shared_ptr<Node>& node);
  std::size_t HeldBefore(const Node& parent, std::uint32_t index) const;
  void Hold(Node& node);
  void Unhold(Node& node);
  void Drop(Node& node, Closings& closings);
  void ReleaseWhenDone(Node& node, Closings& closings);
  bool AllAsleep() const { return m_idle - m_wakeUps == m_threads; }

  const int m_maxLevel;
  const ReadAheadBudget m_budget;
  const EntryOrder m_order;
  std::size_t m_threads = 0;

  std::condition_variable m_workReady;   // for the threads: something to read, or stop
  std::condition_variable m_folderRead;  // for the walk: the folder it waits for was read
  std::condition_variable m_callsDone;   // for a stop: no thread in a call of the system
  bool m_stopping = false;
  std::size_t m_idle = 0;      // threads asleep
  std::size_t m_wakeUps = 0;   // of them, woken and not yet up
  std::size_t m_inCalls = 0;   // threads reading a folder
  std::vector<bool> m_inCall;  // by thread
  const Node* m_awaited = nullptr;

  /// Folders with subfolders left to take, the nearest next subfolder on top.
  std::vector<Queued> m_queue;
  /// Folders being read or read ahead and not yet entered, nearest first.
  std::vector<Node*> m_held;
  std::size_t m_heldBytes = 0;
  std::size_t m_heldDescriptors = 0;
};

}  // namespace kestrune
