// What the walk and the threads of reading ahead share: the folders read ahead, the queue of
// folders to read, the walk's requests, the budget. Used by read_ahead.cpp only.
//
// Two kinds of work go to the threads, both under the pool's one mutex:
//  - Jobs: what the walk needs now (the start folder, a folder no thread has read, the next
//    block of a wide folder). A thread takes a job before anything else, whatever the budget:
//    it is the walk's own reading, done on a thread so that the walk never waits for the
//    system in a wait that an abort can't end.
//  - Nodes: folders read ahead, nearest first in the walk's order, within the budget, by all
//    threads but one: the walk has one job at a time, and a free thread takes it at once.
//    The next block of a wide folder that the walk reads is asked for before it is needed
//    (a job marked Ahead), and is taken before any node under the same rule as nodes.
//
// Why the walk never waits for a folder that no thread reads: the walk waits only for a node
// in state Reading, which a thread took (Take) and publishes whatever its read gives (Publish),
// or for a job it has queued, which a thread takes before any node (a job asked for Ahead
// becomes one of these when the walk waits for it, and a thread is woken for it then). A
// thread sleeps only when no job is left that it may take, and is woken for every such job
// queued; a job still queued when the last thread has ended (out of memory) is taken back by
// the walk, which then reads for itself. A stop drops the nodes but leaves the threads
// serving jobs until the pool ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "listing/entry_block.h"
#include "listing/read_ahead.h"

namespace kestrune {

/// A folder that the walk has entered or will enter.
///
/// Who touches what: `Path` is set when the node is made and never changes. Every other field
/// is read and written under the pool's mutex, with two exceptions: the thread that took a
/// Reading node reads it without the lock, but writes nothing to it until it publishes under
/// the lock; and `Below.Entered` and `Below.Places.size()` of an Entered node, which only the
/// walk changes (EnterNext, AddSubfolders, DropBelow, all under the lock), are read by the walk
/// without the lock: they are the walk's alone, threads read them only under the lock.
///
/// States and their transitions:
///   Reading -> Ready    a thread published what it read (Publish)
///   Reading -> Retry    the thread had no memory or descriptor left, or the folder must be
///                       sorted whole and outgrew the budget while no one waited for it
///   Ready   -> Entered  the walk enters it (Enter); its entries go to the walk
///   Retry   -> Entered  the walk enters it and has it read by a job
///   (made)  -> Entered  the walk enters a folder that no thread took (EnterNext)
///   Reading, Ready -> Dropped  the walk gave it up or left its parent early, or a stop
///   A Dropped node stays Dropped; a thread that was reading it throws its work away.
/// Reading and Ready nodes, and only they, are held: in the pool's `m_held`, counted in its
/// budget.
struct ReadAhead::Node {
  enum class State { Reading, Ready, Retry, Entered, Dropped };
  /// The place of each folder on the way down from the start folder among the entries of
  /// its parent. The walk enters folders in the order of these paths.
  std::vector<std::uint32_t> Path;
  State Is = State::Reading;
  FolderStatus Status = FolderStatus::Open;
  int ErrorCode = 0;
  /// The open folder, kept while subfolders remain to be opened from it, or entries to be
  /// read by the walk; for a folder to retry, the folder to open it from.
  std::shared_ptr<Folder> Open;
  /// Read ahead, until the walk enters the folder.
  EntryBlock Entries;
  /// Of the node while held: Entries, Below and the node itself.
  std::size_t Bytes = 0;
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
  int ErrorCode = 0;
  EntryBlock Entries;
  bool Complete = false;
  /// A read of a folder sorted whole stopped because it outgrew the budget.
  bool OverBudget = false;
  Subfolders Below;
  /// Memory ran short in the middle of a read: the entry read from the folder but not kept
  /// in Entries, which comes after them.
  bool HasPending = false;
  FolderEntry Pending;
};

/// A call of the system that the walk hands to a thread. The walk fills it in and queues it;
/// from then on it is the thread's until the thread sets `Is` to Done or Refused under the
/// lock; `Abandoned` is set by the walk under the lock when it stops waiting.
struct ReadAhead::Job {
  enum class Kind { OpenStart, OpenChild, Read };
  /// Waiting -> Taken -> Done | Refused (out of memory in the thread: the walk does it).
  enum class State { Waiting, Taken, Done, Refused };
  Kind What = Kind::Read;
  State Is = State::Waiting;
  bool Abandoned = false;
  /// The next block of the folder that the walk reads, asked for before the walk needs it:
  /// counted as reading ahead, so that a thread stays free for the walk's own jobs, until
  /// the walk waits for it.
  bool Ahead = false;
  std::string Path;              // OpenStart
  std::shared_ptr<Folder> From;  // OpenChild: the parent; Read: the folder to read
  FolderEntry Entry;             // OpenChild
  int Depth = 1;                 // of the folder's entries; INT_MAX: no subfolders wanted
  std::uint32_t FirstIndex = 0;  // Read: the index of the first entry read
  /// The answer; for Read, the walk lends its block of entries to read into.
  FolderRead Result;
};

/// How the walk's wait for a thread ended.
enum class ReadAhead::Answer {
  Done,          // the thread answered
  GivenUp,       // the run is aborted and the system holds the thread up
  DoItYourself,  // no thread can do it: the walk calls the system itself
};

/// The state that the walk and the threads share, each owning it: a thread that a stop left
/// waiting in a call of the system finds it still there when the call returns.
///
/// The budget. `m_held` lists the held nodes (Reading or Ready), nearest first.
///  - m_heldDescriptors counts the held nodes that hold a descriptor or will: the Reading
///    ones (a thread opens them) and the Ready ones that kept theirs open. A thread takes a
///    node only while it is below the budget's Descriptors; it rises by one when a node is
///    taken (Hold), and falls by one when a held node's descriptor goes: its read gave none
///    (Publish), it is let go of once done with (ReleaseWhenDone), or it stops being held
///    (Unhold); a stop sets it to 0. So it always equals that count (checked). Not counted:
///    the parent that a thread opens a folder from stays open until the thread hands its
///    read over, though the walk may have left it (one a thread at most).
///  - m_heldBytes is the sum of the held nodes' Bytes (entries, subfolders, the node, and the
///    system's block of a folder kept open before its end), set when a node is published and
///    taken off when it stops being held; m_readingBytes is what the working threads hold
///    while they read: each the node, the block of entries it reads into (kept from folder
///    to folder) and kBytesAtHand more; once that is spent, what the system's records fill,
///    what the block grows by at every allocation and the copy it hands over (Grow). The
///    node that a thread makes for its next folder before it takes one is not counted (a few
///    hundred bytes a thread). A thread takes a node only while these leave room for one
///    more reservation within the budget's Bytes (half of it for folders far ahead), or when
///    nothing is held; a read that outgrows the budget stops (the rest of the folder is read
///    as the walk gets to it, or, for a folder sorted whole, all of it), unless the walk
///    waits for that folder or enters it next. A thread that goes to sleep or takes a job
///    frees its block.
///  - Jobs are the walk's own reading and are not counted: the walk reading for itself
///    would hold them too, but for the block asked for ahead, which is one block more of
///    the folder the walk reads (BytesPerFolder of entries, whatever the threads).
/// Under memory pressure (a failed allocation in a thread) the bytes allowed are halved, so
/// that the pool holds fewer folders.
class ReadAhead::Pool {
 public:
  using Closings = std::vector<std::shared_ptr<Folder>>;

  /// How long the walk and a stop wait for a thread to come back from the system before they
  /// leave it behind.
  static constexpr auto kGrace = std::chrono::milliseconds(100);
  /// Reserved for each folder taken beyond the block of entries that the thread already has:
  /// what the system's records of a small folder fill, what its entries grow by and their
  /// copy handed over are charged without the lock.
  static constexpr std::size_t kBytesAtHand = 8 * 1024;

  Pool(unsigned jobs, int maxLevel, const ReadAheadBudget& budget, EntryOrder order);

  /// The life of thread `worker`: reads folders until the pool ends.
  void Work(FolderSource& system, std::size_t worker);
  /// Thread `worker` ends (after Work, or when Work ran out of memory).
  void ThreadEnded();

  /// What a thread reading a folder ahead may hold more: first kBytesAtHand, then what the
  /// budget grants under the lock (Grow).
  class Allowance;

  /// Reads the next entries of `folder` into `read.Entries`: all of them when there is an
  /// order, else up to the budget of one folder; collects the subfolders among them, the
  /// first of them at `firstIndex`, when their level is one the walk enters. As the entries
  /// grow, `allowance` (when given) is asked for the bytes more: a refusal stops the read
  /// (for a folder to sort, OverBudget).
  void ReadEntries(Folder& folder, int depth, std::uint32_t firstIndex, FolderEntry& scratch,
                   FolderRead& read, Allowance* allowance = nullptr) const;

  /// Takes Mutex. (Trying it 200 times before waiting for it, as the pool once did, made no
  /// difference: bench/warm, 1,000,000 entries, --flat, 32 threads, 2 cores, medians of 7:
  /// 0.97 s with the tries, 0.95 s without; 300,000 entries: 0.28 s and 0.29 s.)
  std::unique_lock<std::mutex> Lock();
  void Relock(std::unique_lock<std::mutex>& lock);

  // The rest is called with Mutex held.

  /// The walk goes on with the next subfolder of `parent`, the entry at `index`: its node,
  /// which is Entered when no thread took it (a job reads it), or none when `parent`
  /// does not know it.
  std::shared_ptr<Node> EnterNext(Node& parent, std::uint64_t index, Closings& closings);
  /// Waits while a thread reads `node`, asking `giveUp` every few milliseconds; once it says
  /// so, waits `grace` more at most. False when it gave the wait up.
  bool WaitWhileReading(std::unique_lock<std::mutex>& lock, Node& node,
                        const std::function<bool()>& giveUp, std::chrono::milliseconds grace);
  /// Queues `job` for the threads; false when no thread is left to take it.
  bool Submit(const std::shared_ptr<Job>& job);
  /// The walk no longer wants `job`: taken out of the queue, or its answer thrown away.
  void Abandon(Job& job);
  /// Waits for a thread's answer to `job` as WaitWhileReading waits.
  Answer WaitForJob(std::unique_lock<std::mutex>& lock, Job& job,
                    const std::function<bool()>& giveUp, std::chrono::milliseconds grace);
  /// The walk enters `node`, read ahead or given up.
  void Enter(Node& node, Closings& closings);
  void GiveUp(Node& node, Closings& closings);
  /// The walk read more entries of `node`, open as `open`: the subfolders among them.
  void AddSubfolders(const std::shared_ptr<Node>& node, FolderRead& read,
                     const std::shared_ptr<Folder>& open);
  /// Forgets the subfolders of `node` that the walk has not entered.
  void DropBelow(Node& node, Closings& closings);
  /// Drops everything read ahead; from now on the threads only take jobs.
  void StopReadingAhead(Closings& closings);
  /// Drops everything and tells the threads to end; sets `inCall[worker]` for those still
  /// in a call of the system after waiting `grace` for them (`inCall` has room for them all).
  void End(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds grace, Closings& closings,
           std::vector<bool>& inCall);
  void SetThreads(std::size_t count) { m_threads = m_live = count; }

  std::mutex Mutex;

 private:
  struct Queued {
    std::shared_ptr<Node> Parent;
    std::uint32_t Next;  // index of the parent's next subfolder to take
  };
  /// What a thread took: a job, or a node with the folder to open it from.
  struct Task {
    std::shared_ptr<ReadAhead::Job> Request;
    std::shared_ptr<ReadAhead::Node> Folder;
    std::shared_ptr<kestrune::Folder> From;
    FolderEntry Entry;
    /// Made while the lock is free, for the next folder taken: the allocator is not called
    /// under the lock.
    std::shared_ptr<ReadAhead::Node> NextFolder;
  };

  static bool QueueAfter(const Queued& a, const Queued& b);
  bool Take(std::unique_lock<std::mutex>& lock, std::size_t worker, Task& task, EntryBlock& reading,
            Closings& closings);
  void ReadNode(FolderSource& system, std::size_t worker, Task& task, FolderEntry& scratch,
                FolderRead& read, EntryBlock& reading);
  static void MakeNextFolder(Task& task);
  bool DoJob(FolderSource& system, Job& job, FolderEntry& scratch) const;
  bool Grow(std::size_t worker, const Node& node, std::size_t bytes);
  void Sleep(std::unique_lock<std::mutex>& lock);
  void WakeOne();
  void Publish(std::size_t worker, const std::shared_ptr<Node>& node, FolderRead& read,
               std::shared_ptr<Folder>& from, Closings& closings);
  void PublishJob(Job& job, bool answered, Closings& closings);
  template <typename Answered>
  void WaitAsking(std::unique_lock<std::mutex>& lock, const std::function<bool()>& giveUp,
                  std::chrono::milliseconds grace, Answered answered);
  bool WorkAffordable();
  bool ThreadLeftForJobs() const;
  std::size_t Reservation() const;
  bool CleanQueueTop();
  void Enqueue(const std::shared_ptr<Node>& node);
  std::size_t HeldBefore(const Node& parent, std::uint32_t index) const;
  void Hold(Node& node);
  void Unhold(Node& node);
  void Drop(Node& node, Closings& closings);
  void DropHeld(Closings& closings);
  void ReleaseWhenDone(Node& node, Closings& closings);
  bool AllAsleep() const { return m_idle - m_wakeUps == m_live; }
  /// Checks the rules above, ending the program when one is broken: in debug and
  /// ThreadSanitizer builds (KESTRUNE_CHECK_INVARIANTS), else does nothing.
  void Check() const;
  void CheckInvariants() const;

  const int m_maxLevel;
  const ReadAheadBudget m_budget;
  const EntryOrder m_order;
  std::size_t m_threads = 0;
  std::size_t m_live = 0;  // threads not ended
  std::size_t m_bytesAllowed;

  std::condition_variable m_workReady;   // for the threads: something to read, or the end
  std::condition_variable m_folderRead;  // for the walk: what it waits for is there
  std::condition_variable m_callsDone;   // for the end: no thread in a call of the system
  bool m_readingAhead = true;
  bool m_ending = false;
  std::size_t m_idle = 0;           // threads asleep
  std::size_t m_wakeUps = 0;        // of them, woken and not yet up
  std::size_t m_inCalls = 0;        // threads reading a folder
  std::size_t m_readingNodes = 0;   // of them, reading ahead: a folder, or a job Ahead
  std::vector<bool> m_inCall;       // by thread
  const void* m_awaited = nullptr;  // the node or job the walk waits for

  /// The walk's requests, oldest first.
  std::deque<std::shared_ptr<Job>> m_jobs;
  /// Folders with subfolders left to take, the nearest next subfolder on top.
  std::vector<Queued> m_queue;
  /// Folders being read or read ahead and not yet entered, nearest first.
  std::vector<Node*> m_held;
  std::size_t m_heldBytes = 0;
  std::size_t m_heldDescriptors = 0;
  std::size_t m_readingBytes = 0;
  std::vector<std::size_t> m_reserved;  // of m_readingBytes, by thread
};

}  // namespace kestrune
