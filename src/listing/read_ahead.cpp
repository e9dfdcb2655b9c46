#include "listing/read_ahead.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace kestrune {

// A folder that the walk has entered or will enter. Everything but `Open`'s reading is
// guarded by the pool's mutex; the thread that reads a folder (a worker before it is
// entered, the walk after) reads it without the lock.
struct ReadAhead::Node {
  enum class State {
    Reading,  // a worker reads it
    Ready,    // read ahead, waiting for the walk
    Retry,    // a worker ran short of descriptors: the walk opens it itself
    Entered,  // the walk lists it
    Dropped,  // no longer wanted; a worker still reading it throws its work away
  };
  Node* Parent = nullptr;
  std::uint64_t Position = 0;
  int Depth = 1;  // level of its entries: 1 for the start folder
  State Is = State::Reading;
  FolderStatus Status = FolderStatus::Open;
  /// The open folder, kept while entries or subfolders remain to be opened from it; for a
  /// folder to retry, the parent to open it from.
  std::shared_ptr<Folder> Open;
  std::vector<FolderEntry> Entries;  // read ahead, until the walk enters the folder
  std::size_t Bytes = 0;             // of Entries
  bool Complete = false;             // every entry has been read
  std::size_t PendingChildren = 0;   // subfolders among the candidates
  /// Subfolders of it were ever candidates. Until then no thread touches the folder's node,
  /// and the walk spares itself the lock.
  bool HadCandidates = false;
  /// Subfolders of it were read while no thread read ahead: the walk opens them from it.
  bool HasOtherSubfolders = false;
  std::map<std::uint64_t, std::shared_ptr<Node>> Children;  // taken for reading, not entered
};

namespace {

using Node = ReadAhead::Node;

// Entries that the walk reads at a time from a folder that was not read to its end ahead.
constexpr std::size_t kWalkBatch = 256;

std::size_t EntryBytes(const FolderEntry& entry) {
  return sizeof(FolderEntry) + entry.Name.capacity();
}

// Appends the next entries of `folder` to `entries` until there are `count` of them or they
// take `maxBytes` (counted in `bytes`); true when the folder has no more.
bool ReadEntries(Folder& folder, std::vector<FolderEntry>& entries, std::size_t count,
                 std::size_t maxBytes, std::size_t& bytes) {
  while (entries.size() < count && bytes < maxBytes) {
    entries.emplace_back();
    if (!folder.Next(entries.back())) {
      entries.pop_back();
      return true;
    }
    bytes += EntryBytes(entries.back());
  }
  return false;
}

// Whether the folder at `aPosition` in `a` comes before the one at `bPosition` in `b` in
// the order of a depth-first walk: an ancestor before its descendants, siblings in the
// order of their folder.
bool Before(const Node* a, std::uint64_t aPosition, const Node* b, std::uint64_t bPosition) {
  int aDepth = a->Depth;
  int bDepth = b->Depth;
  bool aDeeper = false;
  bool bDeeper = false;
  for (; aDepth > bDepth; --aDepth, aDeeper = true) {
    aPosition = a->Position;
    a = a->Parent;
  }
  for (; bDepth > aDepth; --bDepth, bDeeper = true) {
    bPosition = b->Position;
    b = b->Parent;
  }
  while (a != b) {
    aPosition = a->Position;
    a = a->Parent;
    bPosition = b->Position;
    b = b->Parent;
  }
  if (aPosition != bPosition) return aPosition < bPosition;
  return bDeeper && !aDeeper;
}

bool NodeBefore(const Node* a, const Node* b) {
  return Before(a->Parent, a->Position, b->Parent, b->Position);
}

}  // namespace

bool ReadAhead::CandidateOrder::operator()(const Candidate& a, const Candidate& b) const {
  return Before(a.Parent, a.Entry.Position, b.Parent, b.Entry.Position);
}

// A folder as the walk sees it: the entries read ahead first, then the rest read here.
class ReadAhead::AheadFolder final : public Folder {
 public:
  AheadFolder(ReadAhead& pool, std::shared_ptr<Node> node, std::shared_ptr<Folder> open,
              std::vector<FolderEntry> entries, bool complete)
      : m_pool(pool),
        m_node(std::move(node)),
        m_open(std::move(open)),
        m_entries(std::move(entries)),
        m_complete(complete) {}

  ~AheadFolder() override {
    if (!m_node->HadCandidates) return;
    std::shared_ptr<Folder> open;
    {
      const std::lock_guard lock(m_pool.m_mutex);
      m_pool.DropChildren(*m_node);
      m_node->Is = Node::State::Dropped;
      open = std::move(m_node->Open);
    }
  }
  AheadFolder(const AheadFolder&) = delete;
  AheadFolder& operator=(const AheadFolder&) = delete;

  FolderStatus Status() const override { return m_node->Status; }

  bool Next(FolderEntry& entry) override {
    while (m_next == m_entries.size()) {
      if (m_complete || !m_open) return false;
      // While no thread reads ahead, the walk reads straight into its own entry.
      if (!m_pool.Slow() || m_node->Depth >= m_pool.m_maxLevel) {
        m_complete = !m_open->Next(entry);
        return !m_complete;
      }
      Refill();
    }
    entry = std::move(m_entries[m_next++]);
    return true;
  }

  Node& Of() const { return *m_node; }
  Folder& Open() const { return *m_open; }

  /// Reads the first entry of a folder that the walk opened itself at `started`: the time
  /// of the open and the first read tells how fast reads are.
  void ReadFirst(Clock::time_point started) { Refill(1, started); }

  /// Reads the next entries, `count` at most.
  void Refill(std::size_t count = kWalkBatch,
              std::optional<Clock::time_point> started = std::nullopt) {
    m_entries.clear();
    m_next = 0;
    std::size_t bytes = 0;
    m_complete = ReadEntries(*m_open, m_entries, count, SIZE_MAX, bytes);
    if (started) m_pool.NoteReadTime(Clock::now() - *started);
    const bool wanted = m_pool.Slow() && m_node->Depth < m_pool.m_maxLevel;
    if (!wanted && !m_node->HadCandidates) return;
    const std::lock_guard lock(m_pool.m_mutex);
    // The threads open the subfolders from it.
    if (!m_node->Open && wanted) m_node->Open = m_open;
    m_pool.AddCandidates(*m_node, m_entries);
    m_node->Complete = m_complete;
    m_pool.ReleaseFolderWhenDone(*m_node);
  }

 private:
  ReadAhead& m_pool;
  std::shared_ptr<Node> m_node;
  std::shared_ptr<Folder> m_open;
  std::vector<FolderEntry> m_entries;
  std::size_t m_next = 0;
  bool m_complete;
};

ReadAhead::ReadAhead(FolderSource& system, unsigned jobs, int maxLevel, ReadAheadBudget budget)
    : m_system(system), m_jobs(jobs), m_maxLevel(maxLevel), m_budget(budget) {
  m_threads.reserve(jobs);
  for (unsigned i = 0; i < jobs; ++i) m_threads.emplace_back([this] { Work(); });
}

ReadAhead::~ReadAhead() {
  Stop();
}

void ReadAhead::Stop() {
  // Kept alive until the workers are gone, so that no open folder is released under the
  // lock or before a worker has let go of it.
  std::vector<std::shared_ptr<Node>> dropped;
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    for (Node* node : m_held) {
      dropped.push_back(node->Parent->Children.at(node->Position));
      node->Is = Node::State::Dropped;
    }
    for (Node* node : m_held) node->Parent->Children.erase(node->Position);
    for (const Candidate& candidate : m_candidates) candidate.Parent->PendingChildren = 0;
    m_candidates.clear();
    m_held.clear();
    m_heldBytes = 0;
    m_heldDescriptors = 0;
  }
  m_workReady.notify_all();
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
}

std::unique_ptr<Folder> ReadAhead::OpenStart(std::string_view path) {
  auto node = std::make_shared<Node>();
  node->Is = Node::State::Entered;
  std::shared_ptr<Folder> open = m_system.OpenStart(path);
  node->Status = open->Status();
  return std::make_unique<AheadFolder>(*this, std::move(node), std::move(open),
                                       std::vector<FolderEntry>(), false);
}

std::unique_ptr<Folder> ReadAhead::OpenChild(Folder& parentFolder, const FolderEntry& entry) {
  auto& parent = static_cast<AheadFolder&>(parentFolder);
  Node& parentNode = parent.Of();
  if (!parentNode.HadCandidates) return OpenHere(parent, std::make_shared<Node>(), entry, nullptr);
  std::unique_lock lock(m_mutex);
  std::shared_ptr<Node> node;
  const auto taken = parentNode.Children.find(entry.Position);
  if (taken != parentNode.Children.end()) {
    node = taken->second;
    parentNode.Children.erase(taken);
    m_awaited = node.get();
    m_nodeRead.wait(lock, [&] { return node->Is != Node::State::Reading; });
    m_awaited = nullptr;
    if (node->Is == Node::State::Ready) {
      Unhold(*node);
      node->Is = Node::State::Entered;
      std::shared_ptr<Folder> open = node->Open;
      std::vector<FolderEntry> entries = std::move(node->Entries);
      const bool complete = node->Complete;
      WakeWorkers(1);
      lock.unlock();
      return std::make_unique<AheadFolder>(*this, std::move(node), std::move(open),
                                           std::move(entries), complete);
    }
  } else {
    node = std::make_shared<Node>();
    const auto candidate = m_candidates.find(Candidate{&parentNode, entry});
    if (candidate != m_candidates.end()) {
      m_candidates.erase(candidate);
      --parentNode.PendingChildren;
    }
  }
  // A folder to retry keeps the parent it is opened from, which may have let go of its own.
  std::shared_ptr<Folder> from = node->Is == Node::State::Retry ? std::move(node->Open) : nullptr;
  node->Is = Node::State::Entered;
  lock.unlock();
  return OpenHere(parent, std::move(node), entry, std::move(from));
}

// Opens on the walk's thread the folder `entry` of `parent` (or of `from`, when set), which
// no thread has read ahead.
std::unique_ptr<Folder> ReadAhead::OpenHere(AheadFolder& parent, std::shared_ptr<Node> node,
                                            const FolderEntry& entry,
                                            std::shared_ptr<Folder> from) {
  node->Parent = &parent.Of();
  node->Position = entry.Position;
  node->Depth = node->Parent->Depth + 1;
  node->Is = Node::State::Entered;
  const auto started = Clock::now();
  std::shared_ptr<Folder> open = m_system.OpenChild(from ? *from : parent.Open(), entry);
  node->Status = open->Status();
  auto folder = std::make_unique<AheadFolder>(*this, std::move(node), std::move(open),
                                              std::vector<FolderEntry>(), false);
  folder->ReadFirst(started);
  return folder;
}

void ReadAhead::Work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    std::shared_ptr<Node> node;
    std::shared_ptr<Folder> parentFolder;
    FolderEntry entry;
    if (!TakeWork(lock, node, parentFolder, entry)) return;
    ++m_reading;
    lock.unlock();
    const auto started = Clock::now();
    std::shared_ptr<Folder> open = m_system.OpenChild(*parentFolder, entry);
    std::vector<FolderEntry> entries;
    std::size_t bytes = 0;
    const bool complete = ReadEntries(*open, entries, SIZE_MAX, m_budget.BytesPerFolder, bytes);
    const auto took = Clock::now() - started;
    lock.lock();
    --m_reading;
    NoteReadTime(took);
    Publish(node, std::move(open), std::move(parentFolder), std::move(entries), bytes, complete);
    // Whatever Publish did not keep is released here, under the lock: a folder not kept has
    // been read to its end, so releasing it costs only a close.
  }
}

bool ReadAhead::WorkAffordable() const {
  if (m_candidates.empty() || m_heldDescriptors >= m_budget.Descriptors) return false;
  if (!Slow() || m_reading >= m_jobs) return false;
  if (m_held.size() < m_budget.Folders && m_heldBytes < m_budget.Bytes) return true;
  return m_held.size() < 2 * m_budget.Folders && m_heldBytes < 2 * m_budget.Bytes &&
         HeldBefore(*m_candidates.begin()) < m_jobs;
}

void ReadAhead::WakeWorkers(std::size_t count) {
  for (std::size_t i = 0; i < std::min(count, m_idle) && WorkAffordable(); ++i) {
    m_workReady.notify_one();
  }
}

void ReadAhead::NoteReadTime(Clock::duration took) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
  // Updated by the walk and the threads alike; an update lost now and then does no harm.
  const std::int64_t average = m_readNanos.load(std::memory_order_relaxed);
  m_readNanos.store(average + (nanos - average) / 8, std::memory_order_relaxed);
}

// Waits for a subfolder that the budget allows to read and takes it; false on stop.
bool ReadAhead::TakeWork(std::unique_lock<std::mutex>& lock, std::shared_ptr<Node>& node,
                         std::shared_ptr<Folder>& parentFolder, FolderEntry& entry) {
  ++m_idle;
  m_workReady.wait(lock, [&] { return m_stopping || WorkAffordable(); });
  --m_idle;
  if (m_stopping) return false;

  auto taken = m_candidates.extract(m_candidates.begin());
  Node& parent = *taken.value().Parent;
  entry = std::move(taken.value().Entry);
  node = std::make_shared<Node>();
  node->Parent = &parent;
  node->Position = entry.Position;
  node->Depth = parent.Depth + 1;
  parent.Children[entry.Position] = node;
  --parent.PendingChildren;
  parentFolder = parent.Open;
  ReleaseFolderWhenDone(parent);
  m_held.insert(std::upper_bound(m_held.begin(), m_held.end(), node.get(), NodeBefore), node.get());
  ++m_heldDescriptors;
  return true;
}

void ReadAhead::Publish(const std::shared_ptr<Node>& node, std::shared_ptr<Folder> folder,
                        std::shared_ptr<Folder> parentFolder, std::vector<FolderEntry> entries,
                        std::size_t bytes, bool complete) {
  if (node->Is == Node::State::Dropped) return;
  node->Status = folder->Status();
  if (node->Status == FolderStatus::OutOfMemory) {
    Unhold(*node);
    node->Is = Node::State::Retry;
    node->Open = std::move(parentFolder);
  } else {
    node->Open = std::move(folder);
    node->Entries = std::move(entries);
    node->Bytes = bytes;
    node->Complete = complete;
    node->Is = Node::State::Ready;
    m_heldBytes += bytes;
    AddCandidates(*node, node->Entries);
    ReleaseFolderWhenDone(*node);
  }
  if (m_awaited == node.get()) m_nodeRead.notify_one();
}

void ReadAhead::AddCandidates(Node& node, const std::vector<FolderEntry>& entries) {
  if (m_stopping || node.Depth >= m_maxLevel) return;
  // While reads are fast no thread reads ahead, and the walk is spared the bookkeeping.
  if (!Slow()) {
    node.HasOtherSubfolders |= std::any_of(entries.begin(), entries.end(),
                                           [](const auto& e) { return e.IsFolder && !e.IsLink; });
    return;
  }
  std::size_t added = 0;
  for (const FolderEntry& entry : entries) {
    if (!entry.IsFolder || entry.IsLink) continue;
    m_candidates.insert(Candidate{&node, entry});
    // Counted at once, so that a failed insertion leaves nothing unaccounted.
    ++node.PendingChildren;
    node.HadCandidates = true;
    ++added;
  }
  WakeWorkers(added);
}

std::size_t ReadAhead::HeldBefore(const Candidate& candidate) const {
  const auto end = std::lower_bound(
      m_held.begin(), m_held.end(), candidate, [](const Node* held, const Candidate& c) {
        return Before(held->Parent, held->Position, c.Parent, c.Entry.Position);
      });
  return static_cast<std::size_t>(end - m_held.begin());
}

void ReadAhead::Unhold(Node& node) {
  const auto place = std::lower_bound(m_held.begin(), m_held.end(), &node, NodeBefore);
  if (place == m_held.end() || *place != &node) return;
  m_held.erase(place);
  m_heldBytes -= node.Bytes;
  if (node.Open || node.Is == Node::State::Reading) --m_heldDescriptors;
}

// Forgets every subfolder of `node` that has not been entered: read ahead, being read or
// only known. Only needed when the walk leaves a folder without entering all of them.
void ReadAhead::DropChildren(Node& node) {
  if (node.PendingChildren > 0) {
    std::erase_if(m_candidates, [&](const Candidate& c) { return c.Parent == &node; });
    node.PendingChildren = 0;
  }
  for (auto& [position, child] : node.Children) {
    Unhold(*child);
    DropChildren(*child);
    child->Is = Node::State::Dropped;
  }
  node.Children.clear();
}

void ReadAhead::ReleaseFolderWhenDone(Node& node) {
  if (!node.Open || !node.Complete || node.PendingChildren > 0 || node.HasOtherSubfolders) return;
  node.Open.reset();
  if (node.Is == Node::State::Ready) {
    --m_heldDescriptors;
    WakeWorkers(1);
  }
}

}  // namespace kestrune
