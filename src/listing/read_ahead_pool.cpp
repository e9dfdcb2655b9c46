#include "listing/read_ahead_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>

namespace kestrune {

namespace {

// Debug and ThreadSanitizer builds check the pool's rules under the lock at every change.
constexpr bool kCheckInvariants = KESTRUNE_CHECK_INVARIANTS != 0;

using Node = ReadAhead::Node;

// Puts `open` in `closings`, to be closed outside the lock; closes it here when the list is
// full, so that letting go never allocates.
void LetGo(ReadAhead::Pool::Closings& closings, std::shared_ptr<Folder>& open) {
  if (!open) return;
  if (closings.size() < closings.capacity()) {
    closings.push_back(std::move(open));
  } else {
    open.reset();
  }
}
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
    : m_maxLevel(maxLevel),
      m_budget(budget),
      m_order(std::move(order)),
      m_bytesAllowed(budget.Bytes),
      m_inCall(jobs, false),
      m_reserved(jobs, 0) {
  // Never more than twice the budget, so that taking a folder never needs memory for it.
  m_held.reserve(2 * budget.Folders);
}

void ReadAhead::Pool::ThreadEnded() {
  const std::lock_guard lock(Mutex);
  --m_live;
  // A walk waiting for a job that no thread is left to take takes it back.
  m_folderRead.notify_all();
}

std::unique_lock<std::mutex> ReadAhead::Pool::Lock() {
  return std::unique_lock(Mutex);
}

void ReadAhead::Pool::Relock(std::unique_lock<std::mutex>& lock) {
  lock.lock();
}

class ReadAhead::Pool::Allowance {
 public:
  Allowance(Pool& pool, std::size_t worker, const Node& node)
      : m_pool(pool), m_worker(worker), m_node(node) {}

  bool Grant(std::size_t bytes) {
    if (bytes <= m_atHand) {
      m_atHand -= bytes;
      return true;
    }
    bytes -= std::exchange(m_atHand, 0);
    const std::lock_guard growing(m_pool.Mutex);
    return m_pool.Grow(m_worker, m_node, bytes);
  }

 private:
  Pool& m_pool;
  const std::size_t m_worker;
  const Node& m_node;
  std::size_t m_atHand = kBytesAtHand;
};

void ReadAhead::Pool::ReadEntries(Folder& folder, int depth, std::uint32_t firstIndex,
                                  FolderEntry& scratch, FolderRead& read,
                                  Allowance* allowance) const {
  read.Entries.Clear();
  read.OverBudget = false;
  // What the block takes is asked for as it grows: at every new allocation, and for a folder
  // sorted whole a block of entries at a time at least. What the system's records fill is
  // charged as it comes and never refused: it is in memory already.
  std::size_t granted = read.Entries.Bytes();
  std::size_t records = folder.BlockBytes();
  const std::size_t step = m_order ? m_budget.BytesPerFolder : 0;
  const auto mayGrow = [&] {
    if (allowance != nullptr && folder.BlockBytes() > records) {
      allowance->Grant(folder.BlockBytes() - records);
      records = folder.BlockBytes();
    }
    const std::size_t bytes = read.Entries.Bytes();
    if (allowance == nullptr || bytes <= granted + step) return true;
    const bool granting = allowance->Grant(bytes - granted);
    granted = bytes;
    return granting;
  };
  if (m_order) {
    // Read whole into one block and sorted there: the folder is held once.
    while (folder.Next(scratch)) {
      read.HasPending = true;
      read.Entries.Append(scratch);
      read.HasPending = false;
      if (!mayGrow()) {
        read.OverBudget = true;
        return;
      }
    }
    read.Entries.Sort(m_order);
    read.Complete = true;
  } else {
    read.Complete = false;
    while (read.Entries.Used() < m_budget.BytesPerFolder) {
      if (!folder.Next(scratch)) {
        read.Complete = true;
        break;
      }
      // Until it is kept, the entry read is pending: memory may run short.
      read.HasPending = true;
      read.Entries.Append(scratch);
      read.HasPending = false;
      // Over the budget: the rest is read as the walk gets to it.
      if (!mayGrow()) break;
    }
  }
  if (depth < m_maxLevel) read.Below.Collect(read.Entries, firstIndex);
}

void ReadAhead::Pool::Work(FolderSource& system, std::size_t worker) {
  FolderEntry scratch;  // entries, one by one
  FolderRead read;
  EntryBlock reading;  // entries as they are read, the block kept from folder to folder
  Task task;
  // Folders let go of under the lock are closed outside it: at most one from Take and two
  // from a publication, so that the list never needs memory under the lock.
  Closings closings;
  closings.reserve(4);
  auto lock = Lock();
  while (Take(lock, worker, task, reading, closings)) {
    m_inCall[worker] = true;
    ++m_inCalls;
    lock.unlock();
    closings.clear();
    bool answered = true;
    if (task.Request) {
      answered = DoJob(system, *task.Request, scratch);
    } else {
      ReadNode(system, worker, task, scratch, read, reading);
      MakeNextFolder(task);
    }
    Relock(lock);
    m_inCall[worker] = false;
    --m_inCalls;
    if (m_ending) {
      if (m_inCalls == 0) m_callsDone.notify_all();
      break;
    }
    if (task.Request) {
      PublishJob(*task.Request, answered, closings);
    } else {
      Publish(worker, task.Folder, read, task.From, closings);
    }
    Check();
  }
}

// Makes the node for the next folder that `task` takes, as deep as the one just read or a
// level more. Out of memory, Take makes it.
void ReadAhead::Pool::MakeNextFolder(Task& task) {
  if (task.NextFolder) return;
  try {
    auto next = std::make_shared<Node>();
    next->Path.reserve(task.Folder->Path.size() + 2);
    task.NextFolder = std::move(next);
  } catch (const std::bad_alloc&) {
  }
}

// Opens and reads the folder of a node taken, into `read`.
void ReadAhead::Pool::ReadNode(FolderSource& system, std::size_t worker, Task& task,
                               FolderEntry& scratch, FolderRead& read, EntryBlock& reading) {
  read.Below = Subfolders();
  read.OverBudget = false;
  try {
    read.Open = system.OpenChild(*task.From, task.Entry);
    read.Status = read.Open->Status();
    read.ErrorCode = read.Open->ErrorCode();
    read.Complete = true;
    read.Entries = std::move(reading);
    read.Entries.Clear();
    // Most folders are small: their growth and their copy take what is at hand, with no lock.
    Allowance allowance(*this, worker, *task.Folder);
    if (read.Status == FolderStatus::Open) {
      ReadEntries(*read.Open, task.Folder->Depth(), 0, scratch, read, &allowance);
    }
    if (read.OverBudget || m_order) {
      // A folder sorted whole is handed over in the block it was read into: a copy would
      // hold it twice. The next folder starts with an empty block.
      if (read.OverBudget) read.Entries = EntryBlock();
      reading = EntryBlock();
    } else {
      // Handed over in a block of its own size; this thread reads into the larger one again.
      allowance.Grant(read.Entries.Used());
      reading = read.Entries.Trimmed();
      std::swap(reading, read.Entries);
    }
  } catch (const std::bad_alloc&) {
    // As when the system has no descriptor left: the walk has it read again when it gets
    // there, and the pool holds less.
    read.Open.reset();
    read.Entries = EntryBlock();
    reading = EntryBlock();
    read.Below = Subfolders();
    read.HasPending = false;
    read.Status = FolderStatus::OutOfMemory;
    read.ErrorCode = 0;
  }
  if (read.OverBudget) read.Open.reset();
  if (read.Complete && read.Below.Places.empty()) read.Open.reset();
}

// The walk's request: opens or reads as it says, into `job.Result`; false when memory ran
// short. `job.Is` is set under the lock, when the answer is published.
bool ReadAhead::Pool::DoJob(FolderSource& system, Job& job, FolderEntry& scratch) const {
  FolderRead& read = job.Result;
  if (job.What == Job::Kind::Read) {
    try {
      ReadEntries(*job.From, job.Depth, job.FirstIndex, scratch, read);
    } catch (const std::bad_alloc&) {
      // The entries kept so far, and the one read but not kept, are the walk's still: a
      // folder's place can't be read again. Its subfolders among them are not read ahead.
      // Nothing read: the walk reads this block itself.
      if (read.HasPending) std::swap(read.Pending, scratch);
      if (read.Entries.Size() == 0 && !read.HasPending) return false;
      read.Complete = false;
    }
    return true;
  }
  try {
    std::unique_ptr<Folder> open = job.What == Job::Kind::OpenStart
                                       ? system.OpenStart(job.Path)
                                       : system.OpenChild(*job.From, job.Entry);
    read.Open = std::move(open);
    read.Status = read.Open->Status();
    read.ErrorCode = read.Open->ErrorCode();
    // The start folder is only opened, unless it must be sorted whole: the walk reads it as
    // any other.
    const bool openOnly = job.What == Job::Kind::OpenStart && !m_order;
    read.Complete = openOnly ? read.Status != FolderStatus::Open : true;
    if (read.Status == FolderStatus::Open && !openOnly) {
      ReadEntries(*read.Open, job.Depth, 0, scratch, read);
      if (read.Complete && read.Below.Places.empty()) read.Open.reset();
    }
    return true;
  } catch (const std::bad_alloc&) {
    // The walk does it itself, once.
    read.HasPending = false;
    read.Open.reset();
    read.Entries = EntryBlock();
    read.Below = Subfolders();
    return false;
  }
}

// Under the lock: a folder to sort read by `worker` grew by `bytes`; false when it must stop.
bool ReadAhead::Pool::Grow(std::size_t worker, const Node& node, std::size_t bytes) {
  m_reserved[worker] += bytes;
  m_readingBytes += bytes;
  if (m_heldBytes + m_readingBytes <= m_bytesAllowed) return true;
  // The folder that the walk waits for, or will enter first, is read whole however large:
  // the walk reading for itself would hold it too.
  return node.Is == Node::State::Reading &&
         (m_awaited == &node || (!m_held.empty() && m_held.front() == &node));
}

// Waits for a job, or a subfolder that the budget allows to read, and takes it; false at
// the end.
bool ReadAhead::Pool::Take(std::unique_lock<std::mutex>& lock, std::size_t worker, Task& task,
                           EntryBlock& reading, Closings& closings) {
  task.Request.reset();
  task.Folder.reset();
  task.From.reset();
  for (;;) {
    if (m_ending) return false;
    // The walk's jobs first, then one asked for ahead while a thread stays free for jobs.
    auto job = std::find_if(m_jobs.begin(), m_jobs.end(),
                            [](const std::shared_ptr<Job>& queued) { return !queued->Ahead; });
    if (job == m_jobs.end() && !m_jobs.empty() && ThreadLeftForJobs()) job = m_jobs.begin();
    if (job != m_jobs.end()) {
      // A job reads into its own block: the thread's own is not counted meanwhile.
      reading = EntryBlock();
      task.Request = std::move(*job);
      m_jobs.erase(job);
      task.Request->Is = Job::State::Taken;
      if (task.Request->Ahead) ++m_readingNodes;
      return true;
    }
    if (m_readingAhead && WorkAffordable()) break;
    // Asleep, the thread holds no block.
    reading = EntryBlock();
    Sleep(lock);
  }

  const std::shared_ptr<Node> parent = m_queue.front().Parent;
  Subfolders& below = parent->Below;
  const std::size_t taken = below.Taken;
  // What may run short of memory comes before anything changes.
  auto child = task.NextFolder ? std::move(task.NextFolder) : std::make_shared<Node>();
  child->Path.reserve(parent->Path.size() + 1);
  child->Path = parent->Path;
  child->Path.push_back(below.Places[taken].Index);
  below.Get(taken, task.Entry);
  ++below.Taken;
  below.Places[taken].Read = child;
  task.Folder = std::move(child);
  task.From = parent->Open;
  std::pop_heap(m_queue.begin(), m_queue.end(), QueueAfter);
  if (below.AllTaken()) {
    parent->Queued = false;
    m_queue.pop_back();
    ReleaseWhenDone(*parent, closings);
  } else {
    m_queue.back().Next = below.Places[below.Taken].Index;
    std::push_heap(m_queue.begin(), m_queue.end(), QueueAfter);
  }
  Hold(*task.Folder);
  ++m_readingNodes;
  m_reserved[worker] = Reservation() + reading.Bytes();
  m_readingBytes += m_reserved[worker];
  Check();
  return true;
}

void ReadAhead::Pool::Publish(std::size_t worker, const std::shared_ptr<Node>& node,
                              FolderRead& read, std::shared_ptr<Folder>& from, Closings& closings) {
  m_readingBytes -= m_reserved[worker];
  m_reserved[worker] = 0;
  --m_readingNodes;
  if (node->Is == Node::State::Dropped) {
    LetGo(closings, read.Open);
    LetGo(closings, from);
    read.Entries = EntryBlock();
    return;
  }
  node->Status = read.Status;
  node->ErrorCode = read.ErrorCode;
  if (read.Status == FolderStatus::OutOfMemory || read.OverBudget) {
    if (read.Status == FolderStatus::OutOfMemory && read.ErrorCode == 0) {
      // Memory ran short: hold less from now on.
      m_bytesAllowed /= 2;
    }
    Unhold(*node);
    node->Is = Node::State::Retry;
    node->Open = std::move(from);
  } else {
    LetGo(closings, from);
    node->Is = Node::State::Ready;
    node->Entries = std::move(read.Entries);
    node->Complete = read.Complete;
    node->Open = std::move(read.Open);
    if (!node->Open) --m_heldDescriptors;
    node->Below = std::move(read.Below);
    node->Bytes = sizeof(Node) + node->Path.capacity() * sizeof(std::uint32_t) +
                  node->Entries.Bytes() + node->Below.Bytes() +
                  (node->Open && !node->Complete ? m_budget.BytesPerOpenFolder : 0);
    m_heldBytes += node->Bytes;
    Enqueue(node);
  }
  if (m_awaited == node.get()) m_folderRead.notify_all();
}

void ReadAhead::Pool::PublishJob(Job& job, bool answered, Closings& closings) {
  if (job.Ahead) --m_readingNodes;
  job.Is = answered ? Job::State::Done : Job::State::Refused;
  if (job.Abandoned) {
    // The walk gave it up: what the thread opened is closed, the entries dropped.
    LetGo(closings, job.Result.Open);
    LetGo(closings, job.From);
    job.Result.Entries = EntryBlock();
    job.Result.Below = Subfolders();
    return;
  }
  if (m_awaited == &job) m_folderRead.notify_all();
}

void ReadAhead::Pool::Sleep(std::unique_lock<std::mutex>& lock) {
  ++m_idle;
  m_workReady.wait(lock, [&] { return m_ending || m_wakeUps > 0; });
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

std::size_t ReadAhead::Pool::Reservation() const {
  return sizeof(Node) + kBytesAtHand;
}

bool ReadAhead::Pool::WorkAffordable() {
  if (!ThreadLeftForJobs()) return false;
  if (!CleanQueueTop() || m_heldDescriptors >= m_budget.Descriptors) return false;
  // Nothing held: one folder at a time is always affordable.
  if (m_held.empty() && m_readingBytes == 0) return true;
  const std::size_t bytes = m_heldBytes + m_readingBytes + Reservation();
  if (m_held.size() < m_budget.Folders && bytes <= m_bytesAllowed / 2) return true;
  const Queued& next = m_queue.front();
  return m_held.size() < 2 * m_budget.Folders && bytes <= m_bytesAllowed &&
         HeldBefore(*next.Parent, next.Next) < m_threads;
}

// One thread stays free for the walk's next job, which then never waits behind a folder
// read ahead (on a share, the system's round trip).
bool ReadAhead::Pool::ThreadLeftForJobs() const {
  return m_live <= 1 || m_readingNodes + 1 < m_live;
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
  LetGo(closings, node.Open);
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
  Check();
  return child;
}

template <typename Answered>
void ReadAhead::Pool::WaitAsking(std::unique_lock<std::mutex>& lock,
                                 const std::function<bool()>& giveUp,
                                 std::chrono::milliseconds grace, Answered answered) {
  constexpr auto kAskEvery = std::chrono::milliseconds(10);
  while (!answered()) {
    if (m_folderRead.wait_for(lock, kAskEvery) == std::cv_status::no_timeout || !giveUp) continue;
    lock.unlock();
    const bool givenUp = giveUp();
    Relock(lock);
    if (givenUp) {
      // An answer that comes soon is still taken, as without threads; one that the system
      // holds up is given up.
      m_folderRead.wait_for(lock, grace, answered);
      return;
    }
  }
}

bool ReadAhead::Pool::WaitWhileReading(std::unique_lock<std::mutex>& lock, Node& node,
                                       const std::function<bool()>& giveUp,
                                       std::chrono::milliseconds grace) {
  m_awaited = &node;
  // The threads are behind the walk: one more may help.
  if (node.Is == Node::State::Reading && WorkAffordable()) WakeOne();
  WaitAsking(lock, giveUp, grace, [&] { return node.Is != Node::State::Reading; });
  m_awaited = nullptr;
  return node.Is != Node::State::Reading;
}

bool ReadAhead::Pool::Submit(const std::shared_ptr<Job>& job) {
  if (m_live == 0 || m_ending) return false;
  m_jobs.push_back(job);
  if (!job->Ahead || ThreadLeftForJobs()) WakeOne();
  return true;
}

void ReadAhead::Pool::Abandon(Job& job) {
  if (job.Is == Job::State::Waiting) {
    const auto place = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [&](const std::shared_ptr<Job>& j) { return j.get() == &job; });
    if (place != m_jobs.end()) m_jobs.erase(place);
  } else if (job.Is == Job::State::Taken) {
    job.Abandoned = true;
  }
}

ReadAhead::Answer ReadAhead::Pool::WaitForJob(std::unique_lock<std::mutex>& lock, Job& job,
                                              const std::function<bool()>& giveUp,
                                              std::chrono::milliseconds grace) {
  m_awaited = &job;
  if (job.Ahead && job.Is == Job::State::Waiting) {
    // Asked for ahead and not taken yet: the walk needs it now.
    job.Ahead = false;
    WakeOne();
  }
  const auto answered = [&] {
    return job.Is == Job::State::Done || job.Is == Job::State::Refused ||
           (job.Is == Job::State::Waiting && m_live == 0);
  };
  WaitAsking(lock, giveUp, grace, answered);
  m_awaited = nullptr;
  if (job.Is == Job::State::Done) return Answer::Done;
  if (job.Is == Job::State::Waiting) {
    // Not taken: no thread left, or the wait was given up. The job leaves the queue.
    const auto place = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [&](const std::shared_ptr<Job>& j) { return j.get() == &job; });
    if (place != m_jobs.end()) m_jobs.erase(place);
    return m_live == 0 ? Answer::DoItYourself : Answer::GivenUp;
  }
  if (job.Is == Job::State::Refused) return Answer::DoItYourself;
  job.Abandoned = true;
  return Answer::GivenUp;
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
  Check();
}

void ReadAhead::Pool::GiveUp(Node& node, Closings& closings) {
  Drop(node, closings);
  Check();
}

void ReadAhead::Pool::AddSubfolders(const std::shared_ptr<Node>& node, FolderRead& read,
                                    const std::shared_ptr<Folder>& open) {
  node->Below.Append(read.Below);
  if (!node->Open) node->Open = open;
  Enqueue(node);
  if (AllAsleep() && WorkAffordable()) WakeOne();
  Check();
}

void ReadAhead::Pool::DropBelow(Node& node, Closings& closings) {
  Subfolders& below = node.Below;
  for (std::size_t i = below.Entered; i < below.Taken; ++i) {
    if (below.Places[i].Read) Drop(*below.Places[i].Read, closings);
  }
  below = Subfolders();
  if (node.Open) LetGo(closings, node.Open);
}

void ReadAhead::Pool::Drop(Node& node, Closings& closings) {
  Unhold(node);
  node.Is = Node::State::Dropped;
  node.Entries = EntryBlock();
  DropBelow(node, closings);
}

void ReadAhead::Pool::DropHeld(Closings& closings) {
  // Nearest first: a folder's subfolders come after it, and are dropped before it.
  for (auto held = m_held.rbegin(); held != m_held.rend(); ++held) {
    Node& node = **held;
    node.Is = Node::State::Dropped;
    LetGo(closings, node.Open);
    node.Entries = EntryBlock();
    node.Below = Subfolders();
    node.Bytes = 0;
  }
  m_held.clear();
  m_heldBytes = 0;
  m_heldDescriptors = 0;
  for (Queued& queued : m_queue) queued.Parent->Queued = false;
  m_queue.clear();
}

void ReadAhead::Pool::StopReadingAhead(Closings& closings) {
  if (!m_readingAhead) return;
  m_readingAhead = false;
  DropHeld(closings);
  Check();
}

void ReadAhead::Pool::End(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds grace,
                          Closings& closings, std::vector<bool>& inCall) {
  if (!m_ending) {
    m_ending = true;
    m_readingAhead = false;
    DropHeld(closings);
    for (const std::shared_ptr<Job>& job : m_jobs) job->Abandoned = true;
    m_jobs.clear();
    m_workReady.notify_all();
  }
  m_callsDone.wait_for(lock, grace, [&] { return m_inCalls == 0; });
  std::copy(m_inCall.begin(), m_inCall.end(), inCall.begin());
}

void ReadAhead::Pool::Check() const {
  if constexpr (kCheckInvariants) CheckInvariants();
}

void ReadAhead::Pool::CheckInvariants() const {
  const auto check = [](bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "read-ahead: broken rule: %s\n", rule);
    std::abort();
  };
  std::size_t descriptors = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < m_held.size(); ++i) {
    const Node& node = *m_held[i];
    check(node.Is == Node::State::Reading || node.Is == Node::State::Ready,
          "only Reading and Ready folders are held");
    check(i == 0 || PathBefore(m_held[i - 1], m_held[i]), "held folders are nearest first");
    descriptors += node.Is == Node::State::Reading || node.Open ? 1 : 0;
    bytes += node.Bytes;
  }
  check(descriptors == m_heldDescriptors, "m_heldDescriptors counts the held descriptors");
  check(m_heldDescriptors <= m_budget.Descriptors, "descriptors held within the budget");
  check(bytes == m_heldBytes, "m_heldBytes is the sum of the held folders' bytes");
  check(m_held.size() <= 2 * m_budget.Folders || m_budget.Folders == 0,
        "folders held within twice the budget");
  std::size_t reserved = 0;
  for (const std::size_t r : m_reserved) reserved += r;
  check(reserved == m_readingBytes, "m_readingBytes is the sum of the reservations");
  check(static_cast<std::size_t>(std::count(m_inCall.begin(), m_inCall.end(), true)) == m_inCalls,
        "m_inCalls counts the threads in a call");
  check(m_readingNodes < std::max<std::size_t>(m_live, 2), "one thread is left for jobs");
  check(m_live <= m_threads && m_idle <= m_live && m_wakeUps <= m_idle,
        "threads: live <= started, asleep <= live, woken <= asleep");
  for (const Queued& queued : m_queue) check(queued.Parent->Queued, "a queued folder knows it");
}

}  // namespace kestrune
