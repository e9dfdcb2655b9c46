// The requests and the pool of threads that reads them. Used by read_ahead.cpp only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "listing/entry_block.h"
#include "listing/read_ahead.h"

namespace kestrune {

/// One block of one folder's entries to read.
///
/// Who touches what: Key, First and Opens are set when the request is made and never
/// change. Every other field is read and written under the pool's mutex, with two exceptions:
/// while the request is Reading, the one who took it (a thread, or the walk) alone reads and
/// writes its folder, its entries and its answer without the lock, and publishes them under
/// the lock; once it is Read, its entries and answer (Entries, Subfolders, Status, ErrorCode,
/// Complete, ReadError) change no more until the walk lets go of it, and the walk reads them
/// without the lock.
///
/// States: Queued -> Reading (taken) -> Read (published) or Queued again (the read found no
///         memory: what it read is kept and the read goes on from there; or, read ahead, no
///         descriptor or budget was left: it waits until the walk needs it); any -> Dropped
///         (the walk will never list it). A thread that publishes a Dropped request throws its
///         work away.
struct ReadAhead::Request {
  enum class State { Queued, Reading, Read, Dropped };

  /// Where it stands in the walk's order: for each folder down from the start folder,
  /// 2 x its place among its parent's entries + 1; then, for a block that does not open its
  /// folder, 2 x the place of its first entry. Keys compare element by element, a key before
  /// the longer keys it begins: a folder before its entries, a block before its subfolders.
  std::vector<std::uint32_t> Key;
  std::uint32_t First = 0;  // place of its first entry in the folder
  bool Opens = true;        // the folder's first block, which opens it

  State Is = State::Queued;
  bool Needed = false;           // the walk waits for it: read whatever the budget
  bool WhenNeeded = false;       // read ahead, it found no descriptor or budget: read once needed
  bool OpenOnly = false;         // the start folder: opened, its entries read when the walk asks
  bool Walks = false;            // of a folder the walk has entered: still read after a stop
  bool Ahead = false;            // taken to read ahead, by a thread
  bool HoldsDescriptor = false;  // a folder opened ahead, counted in the pool's descriptors

  // What it reads: the start folder's path, or the folder to open it from and its entry there,
  // or (a later block) the open folder.
  std::string StartPath;
  EntryWants Wants;
  std::shared_ptr<Folder> From;
  FolderEntry Entry;
  std::shared_ptr<Folder> Open;

  // Its answer.
  FolderStatus Status = FolderStatus::Open;
  int ErrorCode = 0;
  EntryBlock Entries;
  bool Complete = false;  // Entries hold the folder's last entry
  int ReadError = 0;      // the read that failed before the folder's end
  bool OverBudget = false;
  std::size_t Bytes = 0;  // charged to the budget from its publication until it is done with

  // What follows from it once read: the next block, and the first blocks of the subfolders
  // among its entries (their places in Subfolders, found by its reader), made in their order;
  // the walk enters them from Entered on. Subfolders[Scan] is the next with no request yet.
  std::shared_ptr<Request> NextBlock;
  std::vector<std::uint32_t> Subfolders;
  std::vector<std::shared_ptr<Request>> Children;
  std::size_t Entered = 0;
  std::size_t Scan = 0;

  bool HasSubfolderLeft() const { return Scan < Subfolders.size(); }
  std::uint32_t NextSubfolder() const { return Subfolders[Scan]; }

  /// Its folder's key: the first block's own, a later block's but its last element.
  std::span<const std::uint32_t> FolderKey() const {
    return std::span(Key).first(Opens ? Key.size() : Key.size() - 1);
  }
  /// Level of its entries: 1 for the start folder's.
  int Depth() const { return static_cast<int>(FolderKey().size()) + 1; }
};

/// What the walk and the threads share; each owns it, so that a thread that a stop left
/// waiting in a call of the system finds it still there when the call returns.
///
/// The budget: m_bytes is what the Read requests not done with hold (their Bytes) and what
/// the threads reading hold (kBytesAtHand each, and what their reads grew by past it). A thread
/// reads ahead only while m_bytes leaves room for kBytesAtHand more within Bytes, fewer than
/// Folders blocks are held (m_held) and, for a request that opens a folder, fewer than
/// Descriptors folders opened ahead are held (m_descriptors). A read ahead that outgrows the
/// budget stops at the block read so far, or, for a folder sorted whole, waits until needed.
/// All threads but one read ahead at most (m_ahead), so that the walk's request never waits
/// behind a folder read ahead (on a share, the system's round trip).
///
/// Waking: a thread is woken for the walk's request, when every thread sleeps while there is
/// work, and once more each time the walk has to wait (the threads are behind it); on a warm
/// cache a few threads keep ahead of the walk, and waking them all costs more than it gains.
class ReadAhead::Pool {
 public:
  using RequestPtr = std::shared_ptr<Request>;

  /// Reserved for each read a thread takes ahead: what a small folder takes is charged without
  /// the lock.
  static constexpr std::size_t kBytesAtHand = 8 * 1024;
  /// Entries of one block that the walk reads for itself, at most.
  static constexpr std::size_t kWalksBlockBytes = 16 * 1024;
  /// How long the end waits for the threads to come back from the system before it leaves
  /// them behind, and how long the walk waits for a block after an abort at least.
  static constexpr auto kGrace = std::chrono::milliseconds(100);

  Pool(FolderSource& system, unsigned threads, int maxLevel, const ReadAheadBudget& budget,
       EntryOrder order, std::function<bool()> giveUp);

  /// The life of a thread: reads until the pool ends.
  void Work(std::size_t worker);
  void ThreadEnded();
  void SetThreads(std::size_t count);

  // For the walk; each takes the lock.

  /// The walk opens the start folder, enters the subfolder at `index` of `block`'s entries
  /// or goes on with the block after `block`: the request, read (by a thread, or by the walk
  /// when no thread can) and entered; none when the wait was given up. Out of memory, the
  /// same call may be made again.
  RequestPtr EnterStart(std::string_view path, const EntryWants& wants);
  RequestPtr EnterChild(Request& block, std::size_t index);
  RequestPtr EnterNextBlock(Request& block);
  /// The walk is done with `block`: its bytes are free, its subfolders not entered dropped;
  /// and with its folder when `last`: what follows from it is dropped.
  void Release(Request& block, bool last);
  /// Whether memory ran short on a thread, as the walk's last call of the pool found.
  bool WalksAlone() const { return m_walkAlone; }
  /// Drops the subfolders of `block` that the walk has not entered.
  void DropBelow(Request& block);
  /// From now on only the blocks of the folders the walk has entered are read; a thread reads
  /// ahead no more when `forGood` (memory ran short: the walk reads alone).
  void StopReadingAhead(bool forGood);
  /// Tells the threads to end and waits `kGrace` for those in a call of the system, or, when
  /// `patient`, until they are back or an abort and `kGrace` more; sets `inCall[worker]` for
  /// those still there.
  void End(std::vector<bool>& inCall, bool patient);

 private:
  struct Queued {
    RequestPtr Block;
    bool Subfolder;  // stands for the next subfolder of Block, at Index, with no request yet
    std::uint32_t Index;
  };

  static bool After(const Queued& a, const Queued& b);
  void Execute(Request& request, EntryBlock* reading, std::size_t* charged);
  static RequestPtr NextBlockOf(const Request& block);
  static RequestPtr SpareRequest();
  RequestPtr Take(RequestPtr& spare);
  bool MayReadAhead();
  bool CleanTop();
  RequestPtr MakeChild(Request& block, std::size_t index, RequestPtr made);
  void Publish(const RequestPtr& read, RequestPtr next);
  void Push(Queued queued);
  void QueueNextBlock(Request& block);
  bool Await(std::unique_lock<std::mutex>& lock, const RequestPtr& request);
  void Enter(Request& request);
  void PushSubfolders(const RequestPtr& block);
  void Drop(Request& request);
  void DropChildren(Request& block);
  void Uncharge(Request& request);
  bool WalkWaits() const { return m_awaited && m_awaited->Is == Request::State::Queued; }
  bool WorkToTake();
  void WakeIfWork();
  std::size_t HeldBytes(const Request& request) const;

  FolderSource& m_system;
  const int m_maxLevel;
  const ReadAheadBudget m_budget;
  const EntryOrder m_order;
  const std::function<bool()> m_giveUp;  // see ReadAheadHooks::GiveUpWaiting

  std::mutex m_mutex;
  std::condition_variable m_work;       // for the threads: something to read, or the end
  std::condition_variable m_answered;   // for the walk: what it waits for is read
  std::condition_variable m_callsDone;  // for the end: no thread in a call of the system

  std::vector<Queued> m_queue;  // a heap, the nearest on top; entries that lapsed are skipped
  RequestPtr m_awaited;         // what the walk waits for
  bool m_readingAhead = true;
  bool m_alone = false;  // memory ran short: the walk reads alone
  bool m_ending = false;
  std::size_t m_live = 0;      // threads not ended
  std::size_t m_idle = 0;      // asleep
  std::size_t m_ahead = 0;     // reading ahead
  std::vector<bool> m_inCall;  // by thread
  std::size_t m_inCalls = 0;
  std::size_t m_bytes = 0;
  std::size_t m_held = 0;
  std::size_t m_descriptors = 0;
  std::chrono::steady_clock::duration m_slowest{};  // the slowest answer so far
  bool m_gaveUp = false;
  bool m_walkAlone = false;  // m_alone as the walk's last wait found it: the walk's own
};

}  // namespace kestrune
