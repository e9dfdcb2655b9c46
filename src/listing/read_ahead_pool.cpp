#include "listing/read_ahead_pool.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>

namespace kestrune {
namespace {

using Request = ReadAhead::Request;
using State = Request::State;

// A key, and one element more when `More` (a subfolder with no request yet).
struct Place {
  std::span<const std::uint32_t> Head;
  std::uint32_t Last = 0;
  bool More = false;

  std::size_t Size() const { return Head.size() + (More ? 1 : 0); }
  std::uint32_t operator[](std::size_t i) const { return i < Head.size() ? Head[i] : Last; }
};

bool Before(const Place& a, const Place& b) {
  const std::size_t common = std::min(a.Size(), b.Size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.Size() < b.Size();
}

std::uint32_t FolderPlace(std::size_t index) {
  return static_cast<std::uint32_t>(2 * index + 1);
}

std::uint32_t BlockPlace(std::size_t index) {
  return static_cast<std::uint32_t>(2 * index);
}

}  // namespace

ReadAhead::Pool::Pool(FolderSource& system, unsigned threads, int maxLevel,
                      const ReadAheadBudget& budget, EntryOrder order, std::function<bool()> giveUp)
    : m_system(system),
      m_maxLevel(maxLevel),
      m_budget(budget),
      m_order(std::move(order)),
      m_giveUp(std::move(giveUp)),
      m_inCall(threads, false) {}

void ReadAhead::Pool::SetThreads(std::size_t count) {
  const std::lock_guard lock(m_mutex);
  m_live = count;
}

void ReadAhead::Pool::ThreadEnded() {
  const std::lock_guard lock(m_mutex);
  --m_live;
  // A walk waiting for a request that no thread is left to take reads it itself.
  m_answered.notify_all();
}

// Opens the folder of `request` when it opens one, and reads its next entries: up to the
// budget of one block, or all of them when there is an order. A thread reads into `reading`
// (kept from read to read) and hands over a copy of the entries' own size: its block may wait
// long before the walk lists it; the walk's own (`reading` none) is listed at once. Out of
// memory, whatever was read stays in the request, and a read of it again goes on from there.
void ReadAhead::Pool::Execute(Request& request, EntryBlock* reading, std::size_t* charged) {
  if (request.Opens && !request.Open && !request.Complete) {
    std::unique_ptr<Folder> open = request.Key.empty()
                                       ? m_system.OpenStart(request.StartPath, request.Wants)
                                       : request.From->OpenChild(request.Entry);
    request.Status = open->Status();
    request.ErrorCode = open->ErrorCode();
    if (request.Status != FolderStatus::Open) {
      request.Complete = true;
      return;
    }
    request.Open = std::move(open);
    if (request.OpenOnly) return;
  }
  // A folder read to its end before memory ran short is not read again (it may be closed).
  Folder* const folder = request.Open.get();
  const bool details = request.Wants.Size || request.Wants.Times;
  if (reading != nullptr && request.Entries.Size() == 0) {
    reading->Clear();
    std::swap(*reading, request.Entries);
  }
  EntryBlock& entries = request.Entries;
  // Read ahead, what the block takes is asked for as it grows: at every new allocation, and
  // for a folder sorted whole a block of entries at a time at least; first from what the
  // thread reserved (`*charged` to begin with), then from the budget under the lock. What the
  // system's records fill is charged as it comes and never refused: it is in memory already.
  std::size_t atHand = charged != nullptr ? *charged : 0;
  const auto grant = [&](std::size_t bytes) {
    const std::size_t more = bytes - std::min(bytes, atHand);
    atHand -= bytes - more;
    if (more == 0) return true;
    *charged += more;
    const std::lock_guard lock(m_mutex);
    m_bytes += more;
    return m_bytes <= m_budget.Bytes || request.Needed;
  };
  std::size_t granted = entries.Bytes();
  std::size_t records = folder != nullptr ? folder->BlockBytes() : 0;
  const std::size_t step = m_order ? m_budget.BytesPerFolder : 0;
  const auto mayGrow = [&] {
    if (charged == nullptr) return true;
    if (folder->BlockBytes() > records) {
      grant(folder->BlockBytes() - records);
      records = folder->BlockBytes();
    }
    if (entries.Bytes() <= granted + step) return true;
    const bool granting = grant(entries.Bytes() - granted);
    granted = entries.Bytes();
    return granting;
  };
  // The walk reading for itself lists its block at once: a smaller one serves it as well, and
  // a deep tree of wide folders, a block a level, then holds little more than the system's
  // records.
  const std::size_t blockBytes =
      reading ? m_budget.BytesPerFolder : std::min(m_budget.BytesPerFolder, kWalksBlockBytes);
  FolderEntry entry;
  while (!request.Complete && (m_order || entries.Used() < blockBytes)) {
    entries.MakeRoom(details);
    if (!folder->Next(entry)) {
      request.Complete = true;
      request.ReadError = folder->ReadError();
      break;
    }
    entries.Append(entry, details);
    if (!mayGrow()) {
      // Over the budget: the rest is read as the walk gets to it; a folder to sort is read
      // whole once the walk needs it.
      request.OverBudget = m_order != nullptr;
      if (request.OverBudget) return;
      break;
    }
  }
  if (m_order) {
    // Handed over in the block it was read into: a copy would hold it twice.
    entries.Sort(m_order);
  } else if (reading != nullptr) {
    if (charged != nullptr) grant(entries.Used());
    *reading = EntryBlock(entries);  // a copy takes no more memory than the entries
    std::swap(*reading, entries);
  }
  // Its subfolders' places, found here rather than under the lock.
  request.Subfolders.clear();
  for (std::size_t i = 0; i < entries.Size() && request.Depth() < m_maxLevel; ++i) {
    if (entries.IsSubfolder(i)) request.Subfolders.push_back(static_cast<std::uint32_t>(i));
  }
  // Their requests are made under the lock: the room for them is made here.
  request.Children.reserve(request.Subfolders.size());
  // Nothing more is read or opened from a folder read whole with no subfolder to enter: it
  // is closed here, by its reader.
  if (request.Complete && request.Subfolders.empty()) request.Open.reset();
}

// A request to take a subfolder into under the lock, with room for its key.
ReadAhead::Pool::RequestPtr ReadAhead::Pool::SpareRequest() {
  auto spare = std::make_shared<Request>();
  spare->Key.reserve(16);
  return spare;
}

ReadAhead::Pool::RequestPtr ReadAhead::Pool::NextBlockOf(const Request& block) {
  if (block.Complete || block.OverBudget || !block.Open) return nullptr;
  auto next = std::make_shared<Request>();
  next->Key.reserve(block.FolderKey().size() + 1);
  next->Key.assign(block.FolderKey().begin(), block.FolderKey().end());
  next->First = block.First + static_cast<std::uint32_t>(block.Entries.Size());
  next->Key.push_back(BlockPlace(next->First));
  next->Opens = false;
  next->Wants = block.Wants;
  next->Open = block.Open;
  return next;
}

void ReadAhead::Pool::Work(std::size_t worker) {
  EntryBlock reading;              // the block entries are read into, kept from read to read
  RequestPtr spare;                // made outside the lock, for the next subfolder taken
  std::shared_ptr<Folder> parent;  // of the folder read, let go of outside the lock
  std::unique_lock lock(m_mutex);
  while (!m_ending) {
    RequestPtr request;
    try {
      request = Take(spare);
    } catch (const std::bad_alloc&) {
      // No memory to take a subfolder with: the walk reads alone.
      m_alone = true;
      m_answered.notify_all();
    }
    if (!request) {
      // Asleep, the thread holds no block.
      lock.unlock();
      reading = EntryBlock();
      parent.reset();
      lock.lock();
      ++m_idle;
      m_work.wait(lock, [&] { return m_ending || WorkToTake(); });
      --m_idle;
      continue;
    }
    // Reserved for a read ahead, and what it grows by past it.
    std::size_t charged = request->Ahead ? kBytesAtHand + reading.Bytes() : 0;
    m_bytes += charged;
    m_inCall[worker] = true;
    ++m_inCalls;
    lock.unlock();
    parent.reset();

    RequestPtr next;
    bool failed = false;
    const auto began = std::chrono::steady_clock::now();
    try {
      Execute(*request, &reading, request->Ahead ? &charged : nullptr);
      // A block kept for the next read serves small folders; a wide folder's is let go of,
      // so that the threads do not each keep one.
      if (!reading.WorthKeeping()) reading = EntryBlock();
      if (!request->OpenOnly) next = NextBlockOf(*request);
      if (!spare) spare = SpareRequest();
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
    m_bytes -= charged;
    m_slowest = std::max(m_slowest, took);
    if (!failed && !m_ending) {
      try {
        Publish(request, std::move(next));
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    if (failed || m_ending) {
      // Memory ran short, or the threads end before the walk: what was read stays in the
      // request, and the walk reads on from there (alone when memory ran short).
      if (std::exchange(request->Ahead, false)) --m_ahead;
      if (request->Is == State::Reading) request->Is = State::Queued;
      if (failed) m_alone = true;
      m_answered.notify_all();
    }
    if (m_ending) {
      if (m_inCalls == 0) m_callsDone.notify_all();
      break;
    }
  }
}

// Under the lock: the request that a thread reads next, the one the walk waits for first;
// none when there is none that the budget allows.
ReadAhead::Pool::RequestPtr ReadAhead::Pool::Take(RequestPtr& spare) {
  RequestPtr request;
  if (m_alone) return nullptr;
  if (WalkWaits()) {
    request = m_awaited;
  } else if (MayReadAhead()) {
    const Queued top = m_queue.front();
    if (top.Subfolder) {
      request = MakeChild(*top.Block, top.Index, std::move(spare));
    } else {
      request = top.Block;
      std::pop_heap(m_queue.begin(), m_queue.end(), After);
      m_queue.pop_back();
    }
    request->Ahead = true;
    ++m_ahead;
    if (request->Opens) {
      request->HoldsDescriptor = true;
      ++m_descriptors;
    }
  } else {
    return nullptr;
  }
  request->Is = State::Reading;
  return request;
}

bool ReadAhead::Pool::MayReadAhead() {
  if (m_alone || m_ending) return false;
  // One thread stays free for the walk's request.
  if (m_live > 1 && m_ahead + 1 >= m_live) return false;
  if (m_held >= m_budget.Folders || m_bytes + kBytesAtHand > m_budget.Bytes) return false;
  if (!CleanTop()) return false;
  const Queued& top = m_queue.front();
  if (!m_readingAhead && (top.Subfolder || !top.Block->Walks)) return false;
  return !(top.Subfolder || top.Block->Opens) || m_descriptors < m_budget.Descriptors;
}

bool ReadAhead::Pool::After(const Queued& a, const Queued& b) {
  const auto place = [](const Queued& queued) {
    const Request& block = *queued.Block;
    if (!queued.Subfolder) return Place{block.Key};
    return Place{block.FolderKey(), FolderPlace(block.First + queued.Index), true};
  };
  return Before(place(b), place(a));
}

// Takes off the top of the queue what lapsed: requests taken or dropped, subfolders that have
// their request; false when nothing is left.
bool ReadAhead::Pool::CleanTop() {
  while (!m_queue.empty()) {
    Queued& top = m_queue.front();
    const Request& block = *top.Block;
    if (top.Subfolder ? block.Is == State::Read && block.HasSubfolderLeft() &&
                            block.NextSubfolder() == top.Index
                      : block.Is == State::Queued && !block.WhenNeeded) {
      return true;
    }
    std::pop_heap(m_queue.begin(), m_queue.end(), After);
    Queued& lapsed = m_queue.back();
    if (lapsed.Subfolder && block.Is == State::Read && block.HasSubfolderLeft()) {
      lapsed.Index = block.NextSubfolder();
      std::push_heap(m_queue.begin(), m_queue.end(), After);
    } else {
      m_queue.pop_back();
    }
  }
  return false;
}

// Under the lock: the request of the subfolder at `index` of `block`, made from `made` when
// given; then the next subfolder of `block` is the one after it.
ReadAhead::Pool::RequestPtr ReadAhead::Pool::MakeChild(Request& block, std::size_t index,
                                                       RequestPtr made) {
  RequestPtr child = made ? std::move(made) : std::make_shared<Request>();
  child->Key.assign(block.FolderKey().begin(), block.FolderKey().end());
  child->Key.push_back(FolderPlace(block.First + index));
  child->Wants = block.Wants;
  child->From = block.Open;
  block.Entries.Get(index, child->Entry);
  block.Children.push_back(child);
  while (block.HasSubfolderLeft() && block.NextSubfolder() <= index) ++block.Scan;
  if (!block.HasSubfolderLeft() && block.Complete && block.HoldsDescriptor) {
    // Read ahead, nothing more is read or opened from it: the last of its subfolders to be
    // read closes it, on the thread that reads it. (A folder the walk is in stays open with
    // it, one a level, as when the walk reads alone.)
    block.Open.reset();
    block.HoldsDescriptor = false;
    --m_descriptors;
  }
  return child;
}

void ReadAhead::Pool::Push(Queued queued) {
  m_queue.push_back(std::move(queued));
  std::push_heap(m_queue.begin(), m_queue.end(), After);
}

void ReadAhead::Pool::PushSubfolders(const RequestPtr& block) {
  if (block->HasSubfolderLeft()) Push({block, true, block->NextSubfolder()});
}

// Under the lock: hands over what was read into `read`, and queues what follows from it,
// `next` (its next block) and its subfolders.
void ReadAhead::Pool::Publish(const RequestPtr& read, RequestPtr next) {
  Request& request = *read;
  // What may run short of memory comes before anything changes.
  m_queue.reserve(m_queue.size() + 2);
  if (std::exchange(request.Ahead, false)) --m_ahead;
  if (request.Is == State::Dropped) {
    // The walk gave it up: what it opened is closed, its entries dropped.
    request.Open.reset();
    request.From.reset();
    request.Entries = EntryBlock();
    return;
  }
  if (request.OverBudget || (request.Status == FolderStatus::OutOfMemory && !request.Needed)) {
    // Read ahead, it found no descriptor, or outgrew the budget: read once the walk needs it.
    request.Is = State::Queued;
    request.WhenNeeded = !request.Needed;
    request.OverBudget = request.Complete = false;
    request.Status = FolderStatus::Open;
    request.Open.reset();
    request.Entries = EntryBlock();
    if (std::exchange(request.HoldsDescriptor, false)) --m_descriptors;
    if (m_awaited.get() == &request) WakeIfWork();
    return;
  }
  request.Is = State::Read;
  request.From.reset();
  request.Bytes = HeldBytes(request);
  m_bytes += request.Bytes;
  ++m_held;
  // The next block is queued once the walk lists this one (QueueNextBlock): one block ahead
  // of the walk a folder. Without threads to read ahead, nothing is queued.
  if (next) {
    next->Walks = request.Walks;
    request.NextBlock = std::move(next);
  }
  if (m_live > 0 && !m_alone) PushSubfolders(read);
  if (request.HoldsDescriptor &&
      (!request.Open || (request.Complete && !request.HasSubfolderLeft()))) {
    request.HoldsDescriptor = false;
    --m_descriptors;
  }
  if (m_awaited.get() == &request) m_answered.notify_all();
  WakeIfWork();
}

std::size_t ReadAhead::Pool::HeldBytes(const Request& request) const {
  return sizeof(Request) +
         (request.Key.capacity() + request.Subfolders.capacity()) * sizeof(std::uint32_t) +
         request.Entries.Bytes() +
         (request.Open && !request.Complete ? request.Open->BlockBytes() : 0);
}

void ReadAhead::Pool::Uncharge(Request& request) {
  if (request.Bytes == 0) return;
  m_bytes -= request.Bytes;
  request.Bytes = 0;
  --m_held;
}

bool ReadAhead::Pool::WorkToTake() {
  return !m_alone && (WalkWaits() || MayReadAhead());
}

// See "Waking" in the header; a walk that waits wakes one more (Await).
void ReadAhead::Pool::WakeIfWork() {
  if (m_idle > 0 && !m_alone && (WalkWaits() || (m_idle == m_live && MayReadAhead()))) {
    m_work.notify_one();
  }
}

ReadAhead::Pool::RequestPtr ReadAhead::Pool::EnterStart(std::string_view path,
                                                        const EntryWants& wants) {
  auto request = std::make_shared<Request>();
  request->StartPath = path;
  request->Wants = wants;
  request->OpenOnly = true;
  std::unique_lock lock(m_mutex);
  if (!Await(lock, request)) return nullptr;
  Enter(*request);
  return request;
}

ReadAhead::Pool::RequestPtr ReadAhead::Pool::EnterChild(Request& block, std::size_t index) {
  std::unique_lock lock(m_mutex);
  RequestPtr child;
  if (block.Children.size() > block.Entered &&
      block.Children[block.Entered]->Key.back() == FolderPlace(block.First + index)) {
    child = block.Children[block.Entered];
  } else {
    child = MakeChild(block, index, nullptr);
  }
  if (!Await(lock, child)) child.reset();
  // The parent lets go of it: the walk holds it now.
  block.Children[block.Entered++].reset();
  if (child) Enter(*child);
  return child;
}

ReadAhead::Pool::RequestPtr ReadAhead::Pool::EnterNextBlock(Request& block) {
  std::unique_lock lock(m_mutex);
  if (!block.NextBlock) {
    block.NextBlock = NextBlockOf(block);
    block.NextBlock->Walks = block.Walks;
  }
  RequestPtr next = block.NextBlock;
  if (!Await(lock, next)) return nullptr;
  QueueNextBlock(*next);
  return next;
}

// Under `lock`: waits until `request` is read, reading it itself when no thread can; false
// when the wait was given up. Out of memory, the request is as it was, to be waited for again.
bool ReadAhead::Pool::Await(std::unique_lock<std::mutex>& lock, const RequestPtr& request) {
  request->Needed = true;
  m_awaited = request;
  // The threads are behind the walk: one more may help.
  if (request->Is != State::Read && m_idle > 0 && WorkToTake()) m_work.notify_one();
  bool aborted = false;
  std::chrono::steady_clock::time_point deadline;
  while (request->Is != State::Read) {
    if (request->Is == State::Dropped) {
      m_awaited.reset();
      return false;
    }
    if (request->Is == State::Queued && (m_alone || m_live == 0)) {
      // No thread can: the walk reads it itself, as every request without threads.
      request->Is = State::Reading;
      try {
        lock.unlock();
        Execute(*request, nullptr, nullptr);
        RequestPtr next = request->OpenOnly ? nullptr : NextBlockOf(*request);
        lock.lock();
        Publish(request, std::move(next));
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        request->Is = State::Queued;
        m_awaited.reset();
        throw;
      }
    } else if (aborted) {
      if (m_answered.wait_until(lock, deadline) == std::cv_status::timeout &&
          request->Is != State::Read) {
        // The system holds it up, and the run is aborted: the folder ends here.
        m_gaveUp = true;
        Drop(*request);
        m_awaited.reset();
        return false;
      }
    } else if (m_answered.wait_for(lock, std::chrono::milliseconds(10)) ==
                   std::cv_status::timeout &&
               m_giveUp) {
      lock.unlock();
      aborted = m_giveUp();
      lock.lock();
      // An answer that comes soon is still taken, as without threads; on a system that
      // answers slowly, as soon as it answers.
      const auto grace = m_gaveUp
                             ? std::chrono::steady_clock::duration::zero()
                             : std::max<std::chrono::steady_clock::duration>(kGrace, 2 * m_slowest);
      deadline = std::chrono::steady_clock::now() + grace;
    }
  }
  m_awaited.reset();
  m_walkAlone = m_alone;
  return true;
}

void ReadAhead::Pool::QueueNextBlock(Request& block) {
  const RequestPtr& next = block.NextBlock;
  if (!next || next->Is != State::Queued || m_live == 0 || m_alone) return;
  Push({next, false, 0});
  WakeIfWork();
}

// Under the lock: the walk enters the folder that `request` opened.
void ReadAhead::Pool::Enter(Request& request) {
  for (Request* block = &request; block != nullptr; block = block->NextBlock.get()) {
    block->Walks = true;
  }
  if (std::exchange(request.HoldsDescriptor, false)) --m_descriptors;
  QueueNextBlock(request);
}

void ReadAhead::Pool::Release(Request& block, bool last) {
  // Closed and freed once the lock is let go of.
  std::shared_ptr<Folder> open;
  EntryBlock entries;
  const std::lock_guard lock(m_mutex);
  open = std::move(block.Open);
  entries = std::move(block.Entries);
  DropChildren(block);
  Uncharge(block);
  if (last) {
    if (block.NextBlock) Drop(*block.NextBlock);
    block.NextBlock.reset();
    if (std::exchange(block.HoldsDescriptor, false)) --m_descriptors;
    block.Is = State::Dropped;
  }
  WakeIfWork();
}

void ReadAhead::Pool::DropBelow(Request& block) {
  const std::lock_guard lock(m_mutex);
  for (Request* read = &block; read != nullptr && read->Is == State::Read;
       read = read->NextBlock.get()) {
    // A block that let go of its folder could not open its subfolders again.
    if (read->Open) DropChildren(*read);
  }
}

// Under the lock: drops the subfolders of `block` that the walk has not entered, and makes
// no more.
void ReadAhead::Pool::DropChildren(Request& block) {
  for (std::size_t i = block.Entered; i < block.Children.size(); ++i) {
    if (block.Children[i]) Drop(*block.Children[i]);
  }
  block.Children.resize(block.Entered);
  block.Scan = block.Subfolders.size();
}

// Under the lock: the walk will never list `request`, nor anything that follows from it.
void ReadAhead::Pool::Drop(Request& request) {
  if (request.Is == State::Dropped) return;
  if (std::exchange(request.HoldsDescriptor, false)) --m_descriptors;
  const bool reading = request.Is == State::Reading;
  request.Is = State::Dropped;
  if (reading) return;  // its reader lets go of what it holds
  Uncharge(request);
  DropChildren(request);
  if (request.NextBlock) Drop(*request.NextBlock);
  request.NextBlock.reset();
  request.Open.reset();
  request.From.reset();
  request.Entries = EntryBlock();
}

void ReadAhead::Pool::StopReadingAhead(bool forGood) {
  const std::lock_guard lock(m_mutex);
  m_readingAhead = false;
  if (forGood) m_alone = true;
}

void ReadAhead::Pool::End(std::vector<bool>& inCall, bool patient) {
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
  std::copy(m_inCall.begin(), m_inCall.end(), inCall.begin());
}

}  // namespace kestrune
