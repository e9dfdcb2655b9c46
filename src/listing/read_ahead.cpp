#include "listing/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <utility>

#include "listing/entry_block.h"

namespace kestrune {
namespace {

std::atomic<std::size_t> g_threadsRunning = 0;

// A quarter of a megabyte of stack is plenty to read folders and sort names; 64 threads then
// take 16 MB of address space rather than 512 MB.
Thread StartThread(std::function<void()> work) {
  return Thread(std::move(work), 256 * 1024);
}

// A folder whose reading was given up: the system held it up after an abort.
class GivenUpFolder final : public Folder {
 public:
  FolderStatus Status() const override { return FolderStatus::Unreadable; }
  bool Next(FolderEntry&) override { return false; }
  std::unique_ptr<Folder> OpenChild(const FolderEntry&) override {
    return std::make_unique<GivenUpFolder>();
  }
};

// A place in a key: of a folder at `index` among its parent's entries, or of a block from its
// entry at `index`. A folder's blocks come before its subfolders in their blocks.
std::uint32_t PlaceOf(std::uint64_t index, bool folder) {
  return static_cast<std::uint32_t>(2 * index + folder);
}

}  // namespace

std::size_t ReadAheadThreadsRunning() {
  return g_threadsRunning.load();
}

/// One block of one folder's entries to read. Key and First never change; the rest changes
/// under the pool's mutex, but for its folder, entries and answer: while it is Reading, only
/// the one who took it (a thread, or the walk) touches them; once it is Read, they change no
/// more, and the walk reads them without the lock.
///
/// States: Queued -> Reading (taken) -> Read (published), or Queued again (no memory: the read
/// goes on from what it read; or, read ahead, no descriptor or budget was left: it waits until
/// the walk needs it); any -> Dropped (the walk will never list it).
struct ReadAhead::Request {
  enum class State { Queued, Reading, Read, Dropped };

  /// Its place in the walk's order: the place of each folder down from the start folder, then,
  /// for a block that does not open its folder, that of its first entry (PlaceOf).
  std::vector<std::uint32_t> Key;
  std::uint64_t First = 0;  // place of its first entry in the folder

  State Is = State::Queued;
  bool Walks = false;            // of a folder the walk has entered: still read after a stop
  bool Ahead = false;            // taken to read ahead, by a thread
  bool HoldsDescriptor = false;  // a folder opened ahead, counted in the pool's descriptors

  // What it reads: the folder to open it from and its entry there (the start folder: none, and
  // its path), or (a later block) the open folder.
  EntryWants Wants;
  Request* Parent = nullptr;  // the block it is a subfolder of: looked at only while queued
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

  // What follows from it: the next block, made as the walk enters it; the first blocks of its
  // subfolders (their places in Subfolders), made in order, one at a time while threads read
  // ahead, and entered by the walk from Entered on. Subfolders[Scan] is the next not made.
  std::shared_ptr<Request> NextBlock;
  std::vector<std::uint32_t> Subfolders;
  std::vector<std::shared_ptr<Request>> Children;
  std::size_t Entered = 0;
  std::size_t Scan = 0;

  /// The first block of the start folder, which only opens it: the walk asks for its entries.
  bool IsStart() const { return Key.empty(); }
  /// The first block of its folder, which opens it.
  bool Opens() const { return Key.empty() || Key.back() % 2 == 1; }
  bool HasSubfolderLeft() const { return Scan < Subfolders.size(); }
  /// Its folder's key: the first block's own, a later block's but its last element.
  std::span<const std::uint32_t> FolderKey() const {
    return std::span(Key).first(Opens() ? Key.size() : Key.size() - 1);
  }
};

/// What the walk and the threads share; each owns it, so that a thread that a stop left in a
/// call of the system finds it still there when the call returns.
///
/// The budget: m_bytes counts the Read requests not done with (their Bytes) and the reads made
/// ahead (kBytesAtHand each, and what they grew by past it). A thread reads ahead while
/// kBytesAtHand more fit in Bytes, fewer than Folders blocks are held (m_held) and, to open a
/// folder, fewer than Descriptors folders opened ahead are held (m_descriptors). A read that
/// outgrows it stops at the block read so far, or, sorted whole, waits until needed. One thread
/// never reads ahead (m_ahead), so that the walk's request never waits behind one.
///
/// Waking: a thread is woken for the walk's request, when every thread sleeps while there is
/// work, and once more each time the walk has to wait: on a warm cache a few threads keep
/// ahead of the walk, and waking them all costs more than it gains.
class ReadAhead::Pool : public std::enable_shared_from_this<Pool> {
 public:
  using RequestPtr = std::shared_ptr<Request>;

  /// Reserved for each read ahead: what a small folder takes needs no lock.
  static constexpr std::size_t kBytesAtHand = 8 * 1024;
  /// How long the end waits for threads in a call of the system before it leaves them, and
  /// the walk for a block after an abort, at least.
  static constexpr auto kGrace = std::chrono::milliseconds(100);
  /// Requests made by the threads outside the lock, for the subfolders queued under it.
  static constexpr std::size_t kSpares = 16;
  /// Entries of a block that the walk reads for itself, at most: it holds one a level.
  static constexpr std::size_t kWalksBlockBytes = 16 * 1024;

  Pool(FolderSource& system, unsigned threads, int maxLevel, const ReadAheadBudget& budget,
       EntryOrder order, std::function<bool()> giveUp)
      : m_system(system),
        m_maxLevel(maxLevel),
        m_budget(budget),
        m_order(std::move(order)),
        m_giveUp(std::move(giveUp)),
        m_inCall(threads, false) {
    m_spares.reserve(kSpares);
  }

  /// Starts up to `count` threads with `start`, fewer when the system has no more to give.
  void Start(const ThreadStarter& start, unsigned count) {
    m_threads.reserve(count);
    for (unsigned worker = 0; worker < count; ++worker) {
      ++g_threadsRunning;
      try {
        // The thread shares the pool, so that a thread left waiting for the system finds it.
        m_threads.push_back(start([pool = shared_from_this(), worker]() mutable {
          pool->Work(worker);
          pool.reset();
          --g_threadsRunning;
        }));
      } catch (const std::exception&) {
        --g_threadsRunning;
        break;
      }
    }
    const std::lock_guard lock(m_mutex);
    m_live = m_threads.size();
  }
  bool HasThreads() const { return !m_threads.empty(); }

  // For the walk, each taking the lock: the start folder, the subfolder at `index` of `block`,
  // the block after `block`, read and entered; none when the wait was given up. Out of memory,
  // the same call may be made again.
  RequestPtr EnterStart(std::string_view path, const EntryWants& wants) {
    auto request = std::make_shared<Request>();
    request->Entry.Name = path;
    request->Wants = wants;
    std::unique_lock lock(m_mutex);
    return Await(lock, request) ? request : nullptr;
  }
  RequestPtr EnterChild(Request& block, std::size_t index) {
    std::unique_lock lock(m_mutex);
    const bool made =
        block.Children.size() > block.Entered &&
        block.Children[block.Entered]->Key.back() == PlaceOf(block.First + index, true);
    RequestPtr child = made ? block.Children[block.Entered] : MakeChild(block, index);
    QueueNextChild(block, child.get());
    child->Parent = nullptr;
    const bool entered = Await(lock, child);  // out of memory, the child stays for the call again
    block.Children[block.Entered++].reset();  // the walk holds it now
    return entered ? child : nullptr;
  }
  RequestPtr EnterNextBlock(Request& block) {
    std::unique_lock lock(m_mutex);
    if (!block.NextBlock) block.NextBlock = NextBlockOf(block);  // the start folder's first
    return Await(lock, block.NextBlock) ? block.NextBlock : nullptr;
  }

  /// Whether memory ran short (on a thread: the walk gives back what the pool holds at once).
  bool WalksAlone() const { return m_alone; }

  /// The walk is done with `block`: its bytes are free, its subfolders not entered dropped;
  /// and with its folder when `last`: what follows from it is dropped.
  void Release(Request& block, bool last) {
    std::shared_ptr<Folder> open;  // closed and freed once the lock is let go of
    EntryBlock entries;
    const std::lock_guard lock(m_mutex);
    open = std::move(block.Open);
    entries = std::move(block.Entries);
    DropChildren(block);
    Uncharge(block);
    if (last) Drop(block);
    WakeIfWork();
  }

  /// From now on only the blocks of the folders the walk has entered are read, and what was
  /// read below `walking` (the blocks of the walk's folders) is dropped; none when `forGood`
  /// (memory ran short: the walk reads alone).
  void StopReadingAhead(bool forGood, const std::vector<Blocks*>& walking) {
    const std::lock_guard lock(m_mutex);
    m_readingAhead = false;
    if (forGood) m_alone = true;
    for (const Blocks* blocks : walking) {
      for (Request* read = blocks->front().get(); read && read->Is == State::Read;
           read = read->NextBlock.get()) {
        if (read->Open) DropChildren(*read);  // without its folder, it could not make them again
      }
    }
  }

  /// Ends the threads: joined, but those still in a call of the system after `kGrace` (when
  /// `patient`, once they are back or the run is aborted and `kGrace` more), which are left
  /// to end by themselves.
  void End(bool patient) {
    std::unique_lock lock(m_mutex);
    m_ending = true;
    m_queue.clear();
    m_work.notify_all();
    const auto back = [&] { return m_inCalls == 0; };
    while (patient && !m_callsDone.wait_for(lock, std::chrono::milliseconds(10), back)) {
      lock.unlock();
      patient = !(m_giveUp && m_giveUp());
      lock.lock();
    }
    m_callsDone.wait_for(lock, kGrace, back);
    for (std::size_t worker = 0; worker < m_threads.size(); ++worker) {
      if (m_inCall[worker]) m_threads[worker].Detach();
    }
    lock.unlock();
    for (Thread& thread : m_threads) thread.Join();
    m_threads.clear();
  }

 private:
  using State = Request::State;

  // The life of a thread: reads until the pool ends.
  void Work(std::size_t worker) {
    std::shared_ptr<Folder> parent;  // of the folder read, let go of outside the lock
    EntryBlock reading;              // what it reads into, kept from read to read
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
      RequestPtr request;
      try {
        request = Take();
      } catch (const std::bad_alloc&) {
        m_alone = true;  // no memory to queue a subfolder with: the walk reads alone
        m_answered.notify_all();
      }
      if (!request) {
        lock.unlock();
        reading = EntryBlock();  // asleep, the thread holds nothing
        parent.reset();
        lock.lock();
        ++m_idle;
        m_work.wait(lock, [&] { return m_ending || WorkToTake(); });
        --m_idle;
        continue;
      }
      // Reserved for a read ahead, with the thread's block, and what it grows by past them.
      std::size_t charged = request->Ahead ? kBytesAtHand + reading.Bytes() : 0;
      m_bytes += charged;
      RequestPtr spares[2];  // one for a subfolder of what it reads, one for the walk's
      const std::size_t spareCount = std::min<std::size_t>(2, kSpares - m_spares.size());
      m_inCall[worker] = true;
      ++m_inCalls;
      lock.unlock();
      parent.reset();

      bool failed = false;
      const auto began = std::chrono::steady_clock::now();
      try {
        Execute(*request, &reading, request->Ahead ? &charged : nullptr);
        for (std::size_t i = 0; i < spareCount; ++i) {
          spares[i] = std::make_shared<Request>();
          spares[i]->Key.reserve(16);
        }
        // Read, it opens nothing more from its parent: the parent may be closed here.
        if (request->Status == FolderStatus::Open && !request->OverBudget) {
          parent = std::move(request->From);
        }
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      const auto took = std::chrono::steady_clock::now() - began;

      lock.lock();
      m_inCall[worker] = false;
      --m_inCalls;
      assert(m_bytes >= charged);
      m_bytes -= charged;
      m_slowest = std::max(m_slowest, took);
      for (RequestPtr& spare : spares) {
        if (spare && m_spares.size() < kSpares) m_spares.push_back(std::move(spare));
      }
      try {
        if (!failed && !m_ending) Publish(request);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      if (failed || m_ending) {
        // What was read stays in the request, and the walk reads on from there (alone when
        // memory ran short).
        if (std::exchange(request->Ahead, false)) --m_ahead;
        if (request->Is == State::Reading) request->Is = State::Queued;
        if (failed) m_alone = true;
        m_answered.notify_all();
      }
      if (m_ending && m_inCalls == 0) m_callsDone.notify_all();
    }
    --m_live;  // a walk waiting for what no thread is left to take reads it itself
    m_answered.notify_all();
  }

  // Opens the folder of `request` when it opens one, and reads its next entries: a block, or
  // all of them when there is an order. Out of memory, what was read stays, and a read again
  // goes on from there.
  void Execute(Request& request, EntryBlock* reading, std::size_t* charged) {
    if (request.Opens() && !request.Open && !request.Complete) {
      std::unique_ptr<Folder> open = request.IsStart()
                                         ? m_system.OpenStart(request.Entry.Name, request.Wants)
                                         : request.From->OpenChild(request.Entry);
      request.Status = open->Status();
      request.ErrorCode = open->ErrorCode();
      request.Complete = request.Status != FolderStatus::Open;
      if (!request.Complete) request.Open = std::move(open);
      if (request.Complete || request.IsStart()) return;
    }
    // A folder read to its end before memory ran short is not read again (it may be closed).
    Folder* const folder = request.Open.get();
    EntryBlock& entries = request.Entries;
    if (reading != nullptr && entries.Size() == 0) {
      reading->Clear();
      std::swap(*reading, entries);
    }
    // Read ahead, what the entries and the system's records grow by (sorted whole, a block at
    // a time) is charged past `*charged`; over the budget, the read stops.
    const auto held = [&] { return entries.Bytes() + (folder ? folder->BlockBytes() : 0); };
    const std::size_t before = held();
    const std::size_t step = m_order ? m_budget.BytesPerFolder : 0;
    const auto mayGrow = [&](std::size_t more) {
      const std::size_t grown = held() + more - before;
      if (charged == nullptr || grown <= *charged + step) return true;
      const std::lock_guard lock(m_mutex);
      m_bytes += grown - *charged;
      *charged = grown;
      return m_bytes <= m_budget.Bytes || m_awaited.get() == &request;
    };
    FolderEntry entry;
    request.OverBudget = false;
    const std::size_t block =
        std::min(m_budget.BytesPerFolder, reading ? SIZE_MAX : kWalksBlockBytes);
    while (!request.Complete && (m_order || entries.Used() < block)) {
      entries.MakeRoom();
      if (!folder->Next(entry)) {
        request.Complete = true;
        request.ReadError = folder->ReadError();
        break;
      }
      entries.Append(entry);
      if (!mayGrow(0)) {
        // The rest is read as the walk gets to it; a folder to sort, whole once it needs it.
        request.OverBudget = m_order != nullptr;
        if (request.OverBudget) return;
        break;
      }
    }
    if (m_order) entries.Sort(m_order);
    // A thread hands over a copy of the entries' own size, but a large sorted folder as read.
    if (reading != nullptr && (!m_order || entries.Used() <= m_budget.BytesPerFolder)) {
      mayGrow(entries.Used());
      *reading = EntryBlock(entries);
      std::swap(*reading, entries);
      if (reading->Bytes() > 8 * 1024) *reading = EntryBlock();
    }
    // Its subfolders (the start folder's entries are at level 1), found outside the lock.
    request.Subfolders.clear();
    const bool deepest = static_cast<int>(request.FolderKey().size()) + 1 >= m_maxLevel;
    for (std::size_t i = 0; i < entries.Size() && !deepest; ++i) {
      if (entries.IsSubfolder(i)) request.Subfolders.push_back(static_cast<std::uint32_t>(i));
    }
    request.Children.reserve(request.Subfolders.size());
    // Nothing more is read or opened from a folder read whole with no subfolder to enter.
    if (request.Complete && request.Subfolders.empty()) request.Open.reset();
  }

  // Under the lock: what a thread reads next, the walk's request first; none when the budget
  // allows none.
  RequestPtr Take() {
    if (WalkWaits()) {
      m_awaited->Is = State::Reading;
      return m_awaited;
    }
    if (!MayReadAhead()) return nullptr;
    RequestPtr request = m_queue.front();
    std::pop_heap(m_queue.begin(), m_queue.end(), After);
    m_queue.pop_back();
    if (request->Parent != nullptr) QueueNextChild(*request->Parent, request.get());
    request->Is = State::Reading;
    request->Ahead = true;
    ++m_ahead;
    if (request->Opens()) {
      request->HoldsDescriptor = true;
      ++m_descriptors;
    }
    return request;
  }

  bool MayReadAhead() {
    if (m_alone || m_ending) return false;
    if (m_live > 1 && m_ahead + 1 >= m_live) return false;  // one stays for the walk's request
    if (m_held >= m_budget.Folders || m_bytes + kBytesAtHand > m_budget.Bytes) return false;
    // What lapsed (taken or dropped) is taken off the top.
    while (!m_queue.empty() && m_queue.front()->Is != State::Queued) {
      std::pop_heap(m_queue.begin(), m_queue.end(), After);
      m_queue.pop_back();
    }
    if (m_queue.empty()) return false;
    const Request& top = *m_queue.front();
    if (!m_readingAhead && !top.Walks) return false;
    return !top.Opens() || m_descriptors < m_budget.Descriptors;
  }

  // Whether `a` comes after `b` in the walk's order: a heap on it has the nearest on top.
  static bool After(const RequestPtr& a, const RequestPtr& b) {
    return std::lexicographical_compare(b->Key.begin(), b->Key.end(), a->Key.begin(), a->Key.end());
  }

  // Under the lock: `taken`, the last subfolder of `block` made, is taken (none: none made
  // yet). While threads read ahead, its next subfolder is queued: one of a block's at a time.
  void QueueNextChild(Request& block, const Request* taken) {
    if (block.Is != State::Read ||
        (!block.Children.empty() && block.Children.back().get() != taken))
      return;
    if (block.HasSubfolderLeft()) {
      if (m_live > 0 && !m_alone) Push(MakeChild(block, block.Subfolders[block.Scan]));
    } else if (block.Complete && block.HoldsDescriptor) {
      // Read ahead, nothing more is opened from it: the last subfolder taken closes it. (One
      // the walk is in stays open with it, one a level, as when the walk reads alone.)
      block.Open.reset();
      Undescribe(block);
    }
  }

  // Under the lock: the request of the subfolder at `index` of `block`, the next one made.
  RequestPtr MakeChild(Request& block, std::size_t index) {
    RequestPtr child = Following(block, PlaceOf(block.First + index, true));
    child->Parent = &block;
    child->From = block.Open;
    block.Entries.Get(index, child->Entry);
    block.Children.push_back(child);
    while (block.HasSubfolderLeft() && block.Subfolders[block.Scan] <= index) ++block.Scan;
    return child;
  }
  // Under the lock: the block after `block`; none when `block` holds its folder's last entry.
  RequestPtr NextBlockOf(const Request& block) {
    if (block.Complete || !block.Open) return nullptr;
    const std::uint64_t first = block.First + block.Entries.Size();
    RequestPtr next = Following(block, PlaceOf(first, false));
    next->First = first;
    next->Open = block.Open;
    next->Walks = block.Walks;
    return next;
  }
  // Under the lock: a request at `place` in `block`'s folder, a spare one when there is one.
  RequestPtr Following(const Request& block, std::uint32_t place) {
    RequestPtr request = m_spares.empty() ? std::make_shared<Request>() : m_spares.back();
    if (!m_spares.empty()) m_spares.pop_back();
    request->Key.reserve(block.FolderKey().size() + 1);
    request->Key.assign(block.FolderKey().begin(), block.FolderKey().end());
    request->Key.push_back(place);
    request->Wants = block.Wants;
    return request;
  }

  // Under the lock: hands over what was read into `read`, and queues its first subfolder.
  void Publish(const RequestPtr& read) {
    Request& request = *read;
    m_queue.reserve(m_queue.size() + 1);  // what may run short of memory comes first
    if (std::exchange(request.Ahead, false)) --m_ahead;
    if (request.Is == State::Dropped) return Forget(request);
    const bool awaited = m_awaited == read;
    if (request.OverBudget || (request.Status == FolderStatus::OutOfMemory && !awaited)) {
      // Read ahead, it found no descriptor or outgrew the budget: it waits until needed.
      request.Is = State::Queued;
      request.OverBudget = request.Complete = false;
      request.Status = FolderStatus::Open;
      request.Open.reset();
      request.Entries = EntryBlock();
      Undescribe(request);
      if (awaited) WakeIfWork();
      return;
    }
    request.Is = State::Read;
    request.From.reset();
    request.Bytes =
        sizeof(Request) + request.Entries.Bytes() +
        (request.Key.capacity() + request.Subfolders.capacity()) * sizeof(std::uint32_t) +
        (request.Open && !request.Complete ? request.Open->BlockBytes() : 0);
    m_bytes += request.Bytes;
    ++m_held;
    QueueNextChild(request, nullptr);
    if (!request.Open || (request.Complete && !request.HasSubfolderLeft())) Undescribe(request);
    if (awaited) m_answered.notify_all();
    WakeIfWork();
  }

  // Under `lock`: waits until `request` is read (reads it when no thread can), and enters it;
  // false when the wait was given up. Out of memory, it is as it was, to be awaited again.
  bool Await(std::unique_lock<std::mutex>& lock, const RequestPtr& request) {
    m_awaited = request;
    // The threads are behind the walk: one more may help.
    if (request->Is != State::Read && m_idle > 0 && WorkToTake()) m_work.notify_one();
    bool aborted = false;
    std::chrono::steady_clock::time_point deadline;
    while (request->Is != State::Read && request->Is != State::Dropped) {
      if (request->Is == State::Queued && (m_alone || m_live == 0)) {
        // No thread can: the walk reads it itself, as every request without threads.
        request->Is = State::Reading;
        try {
          lock.unlock();
          Execute(*request, nullptr, nullptr);
          lock.lock();
          Publish(request);
        } catch (...) {
          if (!lock.owns_lock()) lock.lock();
          request->Is = State::Queued;
          m_awaited.reset();
          throw;
        }
      } else if (aborted) {
        if (m_answered.wait_until(lock, deadline) == std::cv_status::timeout &&
            request->Is != State::Read) {
          m_gaveUp = true;  // the system holds it up, and the run is aborted: the folder ends
          Drop(*request);
        }
      } else if (m_answered.wait_for(lock, std::chrono::milliseconds(10)) ==
                     std::cv_status::timeout &&
                 m_giveUp) {
        lock.unlock();
        aborted = m_giveUp();
        lock.lock();
        // An answer that comes soon is still taken, as without threads; on a system that
        // answers slowly, as soon as it answers.
        const auto grace =
            m_gaveUp ? std::chrono::steady_clock::duration::zero()
                     : std::max<std::chrono::steady_clock::duration>(kGrace, 2 * m_slowest);
        deadline = std::chrono::steady_clock::now() + grace;
      }
    }
    m_awaited.reset();
    if (request->Is == State::Dropped) return false;
    request->Walks = true;
    Undescribe(*request);
    // Its next block is queued while the walk lists it: one block ahead of the walk a folder.
    // The start folder's first is made and read once the walk asks for it.
    if (!request->IsStart() && !request->NextBlock) request->NextBlock = NextBlockOf(*request);
    const RequestPtr& next = request->NextBlock;
    if (next && next->Is == State::Queued && m_live > 0 && !m_alone) {
      Push(next);
      WakeIfWork();
    }
    return true;
  }

  // Under the lock: the walk will never list `request`, nor anything that follows from it.
  void Drop(Request& request) {
    if (request.Is == State::Dropped) return;
    Undescribe(request);
    const bool reading = request.Is == State::Reading;
    request.Is = State::Dropped;
    if (reading) return;  // its reader lets go of what it holds
    Uncharge(request);
    DropChildren(request);
    if (request.NextBlock) Drop(*request.NextBlock);
    request.NextBlock.reset();
    Forget(request);
  }
  // What it opened is closed, its entries dropped.
  static void Forget(Request& request) {
    request.Open.reset();
    request.From.reset();
    request.Entries = EntryBlock();
  }
  // Under the lock: drops the subfolders of `block` not entered, and makes no more.
  void DropChildren(Request& block) {
    for (std::size_t i = block.Entered; i < block.Children.size(); ++i) {
      if (block.Children[i]) Drop(*block.Children[i]);
    }
    block.Children.resize(block.Entered);
    block.Scan = block.Subfolders.size();
  }

  void Push(RequestPtr queued) {
    m_queue.push_back(std::move(queued));
    std::push_heap(m_queue.begin(), m_queue.end(), After);
  }
  void Uncharge(Request& request) {
    if (request.Bytes == 0) return;
    assert(m_bytes >= request.Bytes && m_held > 0);
    m_bytes -= request.Bytes;
    request.Bytes = 0;
    --m_held;
  }
  void Undescribe(Request& request) {
    if (!std::exchange(request.HoldsDescriptor, false)) return;
    assert(m_descriptors > 0);
    --m_descriptors;
  }
  bool WalkWaits() const { return !m_alone && m_awaited && m_awaited->Is == State::Queued; }
  bool WorkToTake() { return WalkWaits() || MayReadAhead(); }
  // See "Waking" above; a walk that waits wakes one more (Await).
  void WakeIfWork() {
    if (m_idle > 0 && (WalkWaits() || (m_idle == m_live && MayReadAhead()))) m_work.notify_one();
  }

  FolderSource& m_system;
  const int m_maxLevel;
  const ReadAheadBudget m_budget;
  const EntryOrder m_order;
  const std::function<bool()> m_giveUp;  // see ReadAheadHooks::GiveUpWaiting

  std::mutex m_mutex;
  std::condition_variable m_work;       // for the threads: something to read, or the end
  std::condition_variable m_answered;   // for the walk: what it waits for is read
  std::condition_variable m_callsDone;  // for the end: no thread in a call of the system

  std::vector<RequestPtr> m_queue;  // a heap, the nearest on top; what lapsed is skipped
  RequestPtr m_awaited;             // what the walk waits for: read whatever the budget
  bool m_readingAhead = true;
  std::atomic<bool> m_alone = false;  // memory ran short: the walk reads alone
  bool m_ending = false;
  std::size_t m_live = 0;   // threads not ended
  std::size_t m_idle = 0;   // asleep
  std::size_t m_ahead = 0;  // reading ahead
  std::vector<bool> m_inCall;
  std::size_t m_inCalls = 0;  // threads in a call of the system, marked in m_inCall
  std::size_t m_bytes = 0;
  std::size_t m_held = 0;
  std::size_t m_descriptors = 0;
  std::chrono::steady_clock::duration m_slowest{};  // the slowest answer so far
  bool m_gaveUp = false;
  std::vector<Thread> m_threads;     // the walk's own
  std::vector<RequestPtr> m_spares;  // made outside the lock, see kSpares
};

// A folder as the walk sees it: its blocks one after the other, each read by the time the walk
// gets to it, or waited for then. The walk opens a subfolder after it has read the next entry
// that it lists, files it does not list may come between: the blocks of the last two
// subfolders delivered are kept, besides the one delivered from.
class ReadAhead::AheadFolder final : public Folder {
 public:
  AheadFolder(ReadAhead& ahead, std::shared_ptr<Request> opened)
      : m_ahead(ahead),
        m_pool(*ahead.m_pool),
        m_status(opened->Status),
        m_error(opened->ErrorCode) {
    m_blocks.push_back(std::move(opened));
    m_ahead.m_open.push_back(&m_blocks);
  }
  ~AheadFolder() override {
    m_ahead.m_open.pop_back();
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
      m_pool.Release(*m_blocks[i], i + 1 == m_blocks.size());
    }
  }
  AheadFolder(const AheadFolder&) = delete;
  AheadFolder& operator=(const AheadFolder&) = delete;

  FolderStatus Status() const override { return m_status; }
  int ErrorCode() const override { return m_error; }
  int ReadError() const override { return m_blocks.back()->ReadError; }

  bool Next(FolderEntry& entry) override {
    while (m_next == m_blocks.back()->Entries.Size()) {
      if (m_blocks.back()->Complete || m_givenUp || !MoveOn()) return false;
    }
    const Request& block = *m_blocks.back();
    Retried(m_ahead, [&] { block.Entries.Get(m_next, entry); });
    // A thread ran short of memory: reading ahead gives back what it holds before the walk
    // needs more.
    if (m_pool.WalksAlone()) m_ahead.GiveBack();
    entry.Position = block.First + m_next++;
    if (entry.IsFolder && !entry.IsLink) {
      m_folders[0] = std::exchange(m_folders[1], entry.Position);
      LetGo();
    }
    return true;
  }

  std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
    auto block = m_blocks.rbegin();
    while ((*block)->First > entry.Position) ++block;
    Request& parent = **block;
    const std::size_t index = entry.Position - parent.First;
    return m_ahead.Opened(Retried(m_ahead, [&] { return m_pool.EnterChild(parent, index); }));
  }

 private:
  // Goes on with the next block; false when it was given up.
  bool MoveOn() {
    std::shared_ptr<Request> next = Retried(m_ahead, [&] {
      m_blocks.reserve(m_blocks.size() + 1);  // for the block entered
      return m_pool.EnterNextBlock(*m_blocks.back());
    });
    m_givenUp = !next;
    if (m_givenUp) return false;
    m_blocks.push_back(std::move(next));
    m_next = 0;
    LetGo();
    return true;
  }

  // Releases the blocks that hold neither of the last two subfolders, but the last block.
  void LetGo() {
    const auto holds = [](const Request& block, std::uint64_t place) {
      return block.First <= place && place - block.First < block.Entries.Size();
    };
    for (std::size_t i = 0; i + 1 < m_blocks.size();) {
      if (holds(*m_blocks[i], m_folders[0]) || holds(*m_blocks[i], m_folders[1])) {
        ++i;
        continue;
      }
      m_pool.Release(*m_blocks[i], false);
      m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  ReadAhead& m_ahead;
  Pool& m_pool;
  Blocks m_blocks;  // the one delivered from last
  const FolderStatus m_status;
  const int m_error;
  std::size_t m_next = 0;  // of the last block's entries, the next to deliver
  std::uint64_t m_folders[2] = {UINT64_MAX, UINT64_MAX};  // the last two subfolders' places
  bool m_givenUp = false;
};

ReadAhead::ReadAhead(FolderSource& system, unsigned jobs, int maxLevel,
                     const ReadAheadBudget& budget, ReadAheadHooks hooks)
    : m_system(system), m_ordered(hooks.Order != nullptr) {
  // A folder shared as the requests share them, made and let go of while descriptors abound:
  // UBSan checks the type of an object at its first use, and needs a descriptor for it.
  std::shared_ptr<Folder>(std::unique_ptr<Folder>(std::make_unique<GivenUpFolder>())).reset();
  const unsigned threads = jobs > 1 ? jobs : 0;
  m_pool = std::make_shared<Pool>(system, threads, maxLevel, budget, std::move(hooks.Order),
                                  std::move(hooks.GiveUpWaiting));
  m_open.reserve(static_cast<std::size_t>(maxLevel) + 1);  // entering a folder takes no memory
  m_pool->Start(hooks.StartThread ? hooks.StartThread : ThreadStarter(StartThread), threads);
}

ReadAhead::~ReadAhead() {
  m_pool->End(false);
}

std::unique_ptr<Folder> ReadAhead::OpenStart(std::string_view path, const EntryWants& wants) {
  // With nothing to read ahead nor to sort, the walk reads the system's folders itself.
  if (!m_pool->HasThreads() && !m_ordered) return m_system.OpenStart(path, wants);
  return Opened(Retried(*this, [&] { return m_pool->EnterStart(path, wants); }));
}

void ReadAhead::Stop() {
  if (!std::exchange(m_stopped, true)) m_pool->StopReadingAhead(false, m_open);
}

// The threads are waited for while the system holds them, until an abort.
bool ReadAhead::GiveBack() {
  if (!m_pool->HasThreads()) return false;
  m_pool->StopReadingAhead(true, m_open);
  m_pool->End(true);
  return true;
}

// The folder that `request` opened, for the walk; none: given up.
std::unique_ptr<Folder> ReadAhead::Opened(const std::shared_ptr<Request>& request) {
  if (!request) return std::make_unique<GivenUpFolder>();
  return Retried(*this, [&] { return std::make_unique<AheadFolder>(*this, request); });
}

}  // namespace kestrune
