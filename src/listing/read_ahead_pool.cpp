#include "listing/read_ahead_pool.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>

namespace kestrune {

namespace {

using Node = ReadAhead::Node;
using Path = std::span<const std::uint32_t>;

// Whether the folder at `a` + `aLast` comes before the one at `b` + `bLast` in the walk's
// order: an ancestor before its descendants, siblings in the order of their folder.
bool Before(Path a, std::uint32_t aLast, Path b, std::uint32_t bLast) {
  const std::size_t common = std::min(a.size(), b.size());
  const auto [aDiffers, bDiffers] = std::mismatch(a.begin(), a.begin() + common, b.begin());
  if (aDiffers != a.begin() + common) return *aDiffers < *bDiffers;
  if (a.size() == b.size()) return aLast < bLast;
  if (a.size() < b.size()) return aLast <= b[a.size()];
  return a[b.size()] < bLast;
}

bool PathBefore(const Node* a, const Node* b) {
  return std::lexicographical_compare(a->Path.begin(), a->Path.end(), b->Path.begin(),
                                      b->Path.end());
}

// Every folder but the start folder has a path of one place at least.
Path Parent(const Node& node) {
  return Path(node.Path).first(node.Path.size() - 1);
}

}  // namespace

ReadAhead::Pool::Pool(unsigned jobs, int maxLevel, const ReadAheadBudget& budget, EntryOrder order)
    : m_maxLevel(maxLevel), m_budget(budget), m_order(std::move(order)), m_inCall(jobs, false) {
  // Never more than twice the budget, so that taking a folder never needs memory for it.
  m_held.reserve(2 * budget.Folders);
}

std::unique_lock<std::mutex> ReadAhead::Pool::Lock() {
  for (int i = 0; i < kLockTries; ++i) {
    if (Mutex.try_lock()) return std::unique_lock(Mutex, std::adopt_lock);
  }
  return std::unique_lock(Mutex);
}

void ReadAhead::Pool::Relock(std::unique_lock<std::mutex>& lock) {
  for (int i = 0; i < kLockTries; ++i) {
    if (lock.try_lock()) return;
  }
  lock.lock();
}

void ReadAhead::Pool::ReadEntries(Folder& folder, int depth, std::uint32_t firstIndex,
                                  FolderEntry& scratch, FolderRead& read) const {
  read.Entries.Clear();
  if (m_order) {
    std::vector<FolderEntry> all;
    while (folder.Next(scratch)) all.push_back(scratch);
    m_order(all);
    for (const FolderEntry& entry : all) read.Entries.Append(entry);
    read.Complete = true;
  } else {
    read.Complete = false;
    while (read.Entries.Used() < m_budget.BytesPerFolder) {
      if (!folder.Next(scratch)) {
        read.Complete = true;
        break;
      }
      read.Entries.Append(scratch);
    }
  }
  if (depth < m_maxLevel) read.Below.Collect(read.Entries, firstIndex);
}

void ReadAhead::Pool::Work(FolderSource& system, std::size_t worker) {
  FolderEntry entry;    // the folder to read
  FolderEntry scratch;  // its entries, one by one
  FolderRead read;
  EntryBlock reading;  // entries as they are read, the block kept from folder to folder
  std::shared_ptr<Node> node;
  std::shared_ptr<Folder> from;
  // Folders let go of under the lock are closed outside it.
  Closings closings;
  closings.reserve(4);
  auto lock = Lock();
  while (Take(lock, node, from, entry, closings)) {
    m_inCall[worker] = true;
    ++m_inCalls;
    lock.unlock();
    closings.clear();
    read.Below = Subfolders();
    try {
      read.Open = system.OpenChild(*from, entry);
      read.Status = read.Open->Status();
      read.Complete = true;
      read.Entries = std::move(reading);
      read.Entries.Clear();
      if (read.Status == FolderStatus::Open) {
        ReadEntries(*read.Open, node->Depth(), 0, scratch, read);
      }
      // Handed over in a block of its own size; this thread reads into the larger one again.
      reading = read.Entries.Trimmed();
      std::swap(reading, read.Entries);
    } catch (const std::bad_alloc&) {
      // As when the system has no descriptor left: the walk tries again itself.
      read.Open.reset();
      read.Status = FolderStatus::OutOfMemory;
    }
    if (read.Complete && read.Below.Places.empty()) read.Open.reset();
    Relock(lock);
    m_inCall[worker] = false;
    --m_inCalls;
    if (m_stopping) {
      if (m_inCalls == 0) m_callsDone.notify_all();
      break;
    }
    Publish(node, read, from, closings);
  }
}

// Waits for a subfolder that the budget allows to read and takes it; false on stop.
bool ReadAhead::Pool::Take(std::unique_lock<std::mutex>& lock, std::shared_ptr<Node>& node,
                           std::shared_ptr<Folder>& from, FolderEntry& entry, Closings& closings) {
  while (!m_stopping && !WorkAffordable()) Sleep(lock);
  if (m_stopping) return false;

  const std::shared_ptr<Node> parent = m_queue.front().Parent;
  Subfolders& below = parent->Below;
  const std::size_t taken = below.Taken;
  // What may run short of memory comes before anything changes.
  auto child = std::make_shared<Node>();
  child->Path.reserve(parent->Path.size() + 1);
  child->Path = parent->Path;
  child->Path.push_back(below.Places[taken].Index);
  below.Get(taken, entry);
  ++below.Taken;
  below.Places[taken].Read = child;
  node = std::move(child);
  from = parent->Open;
  std::pop_heap(m_queue.begin(), m_queue.end(), QueueAfter);
  if (below.AllTaken()) {
    parent->Queued = false;
    m_queue.pop_back();
    ReleaseWhenDone(*parent, closings);
  } else {
    m_queue.back().Next = below.Places[below.Taken].Index;
    std::push_heap(m_queue.begin(), m_queue.end(), QueueAfter);
  }
  Hold(*node);
  return true;
}

void ReadAhead::Pool::Publish(const std::shared_ptr<Node>& node, FolderRead& read,
                              std::shared_ptr<Folder>& from, Closings& closings) {
  if (node->Is == Node::State::Dropped) {
    closings.push_back(std::move(read.Open));
    closings.push_back(std::move(from));
    return;
  }
  node->Status = read.Status;
  if (read.Status == FolderStatus::OutOfMemory) {
    Unhold(*node);
    node->Is = Node::State::Retry;
    node->Open = std::move(from);
  } else {
    closings.push_back(std::move(from));
    node->Is = Node::State::Ready;
    node->Entries = std::move(read.Entries);
    node->Bytes = node->Entries.Bytes();
    m_heldBytes += node->Bytes;
    node->Complete = read.Complete;
    node->Open = std::move(read.Open);
    if (!node->Open) --m_heldDescriptors;
    node->Below = std::move(read.Below);
    Enqueue(node);
  }
  if (m_awaited == node.get()) m_folderRead.notify_one();
}

void ReadAhead::Pool::Sleep(std::unique_lock<std::mutex>& lock) {
  ++m_idle;
  m_workReady.wait(lock, [&] { return m_stopping || m_wakeUps > 0; });
  if (m_wakeUps > 0) --m_wakeUps;
  --m_idle;
}

void ReadAhead::Pool::WakeOne() {
  if (m_idle <= m_wakeUps) return;
  ++m_wakeUps;
  m_workReady.notify_one();
}

bool ReadAhead::Pool::QueueAfter(const Queued& a, const Queued& b) {
  return Before(b.Parent->Path, b.Next, a.Parent->Path, a.Next);
}

// Drops from the top of the queue the folders with no subfolder left to take, and brings
// up to date the place of one whose next subfolder the walk took; false when it is empty.
bool ReadAhead::Pool::CleanQueueTop() {
  while (!m_queue.empty()) {
    Node& parent = *m_queue.front().Parent;
    if (parent.Is == Node::State::Dropped || parent.Below.AllTaken()) {
      parent.Queued = false;
      std::pop_heap(m_queue.begin(), m_queue.end(), QueueAfter);
      m_queue.pop_back();
      continue;
    }
    const std::uint32_t next = parent.Below.Places[parent.Below.Taken].Index;
    if (m_queue.front().Next == next) return true;
    std::pop_heap(m_queue.begin(), m_queue.end(), QueueAfter);
    m_queue.back().Next = next;
    std::push_heap(m_queue.begin(), m_queue.end(), QueueAfter);
  }
  return false;
}

void ReadAhead::Pool::Enqueue(const std::shared_ptr<Node>& node) {
  if (node->Queued || node->Below.AllTaken()) return;
  try {
    m_queue.push_back({node, node->Below.Places[node->Below.Taken].Index});
  } catch (const std::bad_alloc&) {
    return;  // the walk reads its subfolders itself
  }
  std::push_heap(m_queue.begin(), m_queue.end(), QueueAfter);
  node->Queued = true;
}

bool ReadAhead::Pool::WorkAffordable() {
  if (!CleanQueueTop() || m_heldDescriptors >= m_budget.Descriptors) return false;
  if (m_held.size() < m_budget.Folders && m_heldBytes < m_budget.Bytes) return true;
  const Queued& next = m_queue.front();
  return m_held.size() < 2 * m_budget.Folders && m_heldBytes < 2 * m_budget.Bytes &&
         HeldBefore(*next.Parent, next.Next) < m_threads;
}

std::size_t ReadAhead::Pool::HeldBefore(const Node& parent, std::uint32_t index) const {
  const auto end = std::partition_point(m_held.begin(), m_held.end(), [&](const Node* held) {
    return Before(Parent(*held), held->Path.back(), parent.Path, index);
  });
  return static_cast<std::size_t>(end - m_held.begin());
}

void ReadAhead::Pool::Hold(Node& node) {
  m_held.insert(std::upper_bound(m_held.begin(), m_held.end(), &node, PathBefore), &node);
  ++m_heldDescriptors;
}

void ReadAhead::Pool::Unhold(Node& node) {
  // The walk enters folders in order: the one it enters is mostly the first held.
  const auto place = !m_held.empty() && m_held.front() == &node
                         ? m_held.begin()
                         : std::lower_bound(m_held.begin(), m_held.end(), &node, PathBefore);
  if (place == m_held.end() || *place != &node) return;
  m_held.erase(place);
  m_heldBytes -= node.Bytes;
  node.Bytes = 0;
  if (node.Open || node.Is == Node::State::Reading) --m_heldDescriptors;
}

// Lets go of the open folder of `node` once nothing more is to be opened or read from it.
void ReadAhead::Pool::ReleaseWhenDone(Node& node, Closings& closings) {
  if (!node.Open || !node.Below.AllTaken()) return;
  if (node.Is == Node::State::Ready) {
    // The walk reads the rest of the folder from it.
    if (!node.Complete) return;
    --m_heldDescriptors;
  } else if (node.Is != Node::State::Entered) {
    return;
  }
  closings.push_back(std::move(node.Open));
}

std::shared_ptr<Node> ReadAhead::Pool::EnterNext(Node& parent, std::uint64_t index,
                                                 Closings& closings) {
  Subfolders& below = parent.Below;
  if (below.Entered == below.Places.size() || below.Places[below.Entered].Index != index) {
    return nullptr;
  }
  const std::size_t entered = below.Entered++;
  std::shared_ptr<Node> child;
  if (entered < below.Taken) {
    child = std::move(below.Places[entered].Read);
  } else {
    ++below.Taken;
    child = std::make_shared<Node>();
    child->Path.reserve(parent.Path.size() + 1);
    child->Path = parent.Path;
    child->Path.push_back(static_cast<std::uint32_t>(index));
    child->Is = Node::State::Entered;
    ReleaseWhenDone(parent, closings);
  }
  // The threads are behind the walk: one more may help.
  if (child->Is != Node::State::Ready && AllAsleep() && WorkAffordable()) WakeOne();
  return child;
}

bool ReadAhead::Pool::WaitWhileReading(std::unique_lock<std::mutex>& lock, Node& node,
                                       const std::function<bool()>& giveUp) {
  constexpr auto kAskEvery = std::chrono::milliseconds(10);
  m_awaited = &node;
  // The threads are behind the walk: one more may help.
  if (node.Is == Node::State::Reading && WorkAffordable()) WakeOne();
  while (node.Is == Node::State::Reading) {
    if (m_folderRead.wait_for(lock, kAskEvery) == std::cv_status::no_timeout || !giveUp) continue;
    lock.unlock();
    const bool givenUp = giveUp();
    Relock(lock);
    if (givenUp) {
      // A folder that comes soon is still listed, as without threads; one that the system
      // holds up is given up.
      m_folderRead.wait_for(lock, kGrace, [&] { return node.Is != Node::State::Reading; });
      break;
    }
  }
  m_awaited = nullptr;
  return node.Is != Node::State::Reading;
}

void ReadAhead::Pool::Enter(Node& node, Closings& closings) {
  Unhold(node);
  node.Is = Node::State::Entered;
  ReleaseWhenDone(node, closings);
  // Room again for a good part of the budget: the threads fill it in one go.
  if (AllAsleep() && m_held.size() <= m_budget.Folders / 2 && m_heldBytes <= m_budget.Bytes / 2 &&
      WorkAffordable()) {
    WakeOne();
  }
}

void ReadAhead::Pool::GiveUp(Node& node, Closings& closings) {
  Drop(node, closings);
}

void ReadAhead::Pool::AddSubfolders(const std::shared_ptr<Node>& node, FolderRead& read,
                                    const std::shared_ptr<Folder>& open) {
  node->Below.Append(read.Below);
  if (!node->Open) node->Open = open;
  Enqueue(node);
  if (AllAsleep() && WorkAffordable()) WakeOne();
}

void ReadAhead::Pool::DropBelow(Node& node, Closings& closings) {
  Subfolders& below = node.Below;
  for (std::size_t i = below.Entered; i < below.Taken; ++i) {
    if (below.Places[i].Read) Drop(*below.Places[i].Read, closings);
  }
  below = Subfolders();
  if (node.Open) closings.push_back(std::move(node.Open));
}

void ReadAhead::Pool::Drop(Node& node, Closings& closings) {
  Unhold(node);
  node.Is = Node::State::Dropped;
  node.Entries = EntryBlock();
  DropBelow(node, closings);
}

std::vector<bool> ReadAhead::Pool::Stop(std::unique_lock<std::mutex>& lock,
                                        std::chrono::milliseconds grace, Closings& closings) {
  if (!m_stopping) {
    m_stopping = true;
    // Nearest first: a folder's subfolders come after it, and are dropped before it.
    for (auto held = m_held.rbegin(); held != m_held.rend(); ++held) {
      Node& node = **held;
      node.Is = Node::State::Dropped;
      closings.push_back(std::move(node.Open));
      node.Entries = EntryBlock();
      node.Below = Subfolders();
    }
    m_held.clear();
    m_heldBytes = 0;
    m_heldDescriptors = 0;
    for (Queued& queued : m_queue) queued.Parent->Queued = false;
    m_queue.clear();
    m_workReady.notify_all();
  }
  m_callsDone.wait_for(lock, grace, [&] { return m_inCalls == 0; });
  return m_inCall;
}

}  // namespace kestrune
