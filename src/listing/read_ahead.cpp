#include "listing/read_ahead.h"

#include <atomic>
#include <climits>
#include <new>
#include <utility>

#include "listing/read_ahead_pool.h"

namespace kestrune {
namespace {

std::atomic<std::size_t> g_threadsRunning = 0;

// A thread reads folders and sorts names: a quarter of a megabyte of stack is plenty, and 64
// of them take 16 MB of address space rather than 512 MB.
Thread StartThread(std::function<void()> work) {
  return Thread(std::move(work), 256 * 1024);
}

}  // namespace

std::size_t ReadAheadThreadsRunning() {
  return g_threadsRunning.load();
}

// A folder as the walk sees it: the entries read ahead first, then the rest read here. The
// subfolders among the entries read here are handed to the threads.
class ReadAhead::AheadFolder final : public Folder {
 public:
  /// `node`: none when no thread reads the folders below it.
  AheadFolder(ReadAhead& ahead, int depth, std::shared_ptr<Node> node, std::shared_ptr<Folder> open,
              FolderStatus status, EntryBlock entries = {}, bool complete = false)
      : m_ahead(ahead),
        m_depth(depth),
        m_node(std::move(node)),
        m_open(std::move(open)),
        m_status(status),
        m_complete(complete) {
    m_read.Entries =
        entries.Size() > 0 || ahead.m_spare.empty() ? std::move(entries) : ahead.TakeSpare();
  }
  ~AheadFolder() override {
    m_ahead.KeepSpare(m_read.Entries);
    if (!m_node) return;
    // Only a walk that leaves a folder early (an abort, a write error) leaves subfolders of
    // it not entered.
    const Subfolders& below = m_node->Below;
    if (below.Entered == below.Places.size()) return;
    Pool::Closings closings;
    const auto lock = m_ahead.m_pool->Lock();
    m_ahead.m_pool->DropBelow(*m_node, closings);
  }
  AheadFolder(const AheadFolder&) = delete;
  AheadFolder& operator=(const AheadFolder&) = delete;

  FolderStatus Status() const override { return m_status; }
  int ErrorCode() const override { return m_open ? m_open->ErrorCode() : 0; }

  bool Next(FolderEntry& entry) override {
    while (m_next == m_read.Entries.Size()) {
      if (m_complete || !m_open) return false;
      // With no thread below it and no order, the walk reads straight into its own entry.
      if (!m_node && !m_ahead.m_ordered) {
        m_complete = !m_open->Next(entry);
        if (m_complete) return false;
        entry.Position = m_delivered++;
        return true;
      }
      ReadMore();
    }
    m_read.Entries.Get(m_next++, entry);
    entry.Position = m_delivered++;
    return true;
  }

  int Depth() const { return m_depth; }
  const std::shared_ptr<Node>& Of() const { return m_node; }
  Folder* Open() const { return m_open.get(); }

 private:
  void ReadMore() {
    Pool& pool = *m_ahead.m_pool;
    m_next = 0;
    m_read.Below = Subfolders();
    pool.ReadEntries(*m_open, m_node ? m_depth : INT_MAX, static_cast<std::uint32_t>(m_delivered),
                     m_ahead.m_scratch, m_read);
    m_complete = m_read.Complete;
    if (m_read.Below.Places.empty() || m_ahead.m_stopped) return;
    const auto lock = pool.Lock();
    pool.AddSubfolders(m_node, m_read, m_open);
  }

  ReadAhead& m_ahead;
  const int m_depth;
  const std::shared_ptr<Node> m_node;
  const std::shared_ptr<Folder> m_open;
  const FolderStatus m_status;
  FolderRead m_read;  // its entries in memory, m_next the next to deliver
  std::size_t m_next = 0;
  std::uint64_t m_delivered = 0;
  bool m_complete;
};

ReadAhead::ReadAhead(FolderSource& system, unsigned jobs, int maxLevel,
                     const ReadAheadBudget& budget, ReadAheadHooks hooks)
    : m_system(system),
      m_maxLevel(maxLevel),
      m_ordered(static_cast<bool>(hooks.Order)),
      m_giveUpWaiting(std::move(hooks.GiveUpWaiting)),
      m_pool(std::make_shared<Pool>(jobs, maxLevel, budget, std::move(hooks.Order))) {
  const ThreadStarter start = hooks.StartThread ? std::move(hooks.StartThread) : StartThread;
  m_threads.reserve(jobs);
  for (unsigned worker = 0; worker < jobs; ++worker) {
    ++g_threadsRunning;
    try {
      // The thread shares the pool, so that a thread left waiting for the system finds it.
      m_threads.push_back(start([pool = m_pool, system = &m_system, worker]() mutable {
        try {
          pool->Work(*system, worker);
        } catch (const std::bad_alloc&) {
          // Out of memory before it took a folder: the others and the walk go on.
        }
        pool.reset();
        --g_threadsRunning;
      }));
    } catch (const std::exception&) {
      // No thread to be had: the walk goes on with fewer, down to none.
      --g_threadsRunning;
      break;
    }
  }
  const std::lock_guard lock(m_pool->Mutex);
  m_pool->SetThreads(m_threads.size());
}

ReadAhead::~ReadAhead() {
  Stop();
}

void ReadAhead::Stop() {
  if (m_stopped) return;
  m_stopped = true;
  Pool::Closings closings;
  std::vector<bool> inCall;
  {
    auto lock = m_pool->Lock();
    inCall = m_pool->Stop(lock, Pool::kGrace, closings);
  }
  closings.clear();
  for (std::size_t worker = 0; worker < m_threads.size(); ++worker) {
    if (inCall[worker]) {
      m_threads[worker].Detach();
    } else {
      m_threads[worker].Join();
    }
  }
  m_threads.clear();
}

void ReadAhead::KeepSpare(EntryBlock& block) {
  if (!block.WorthKeeping() || m_spare.size() >= kSpareBlocks) return;
  block.Clear();
  m_spare.push_back(std::move(block));
}

EntryBlock ReadAhead::TakeSpare() {
  EntryBlock block = std::move(m_spare.back());
  m_spare.pop_back();
  return block;
}

std::unique_ptr<Folder> ReadAhead::OpenStart(std::string_view path) {
  std::shared_ptr<Folder> open = m_system.OpenStart(path);
  const FolderStatus status = open->Status();
  std::shared_ptr<Node> node;
  if (!m_threads.empty() && 1 < m_maxLevel) {
    node = std::make_shared<Node>();
    node->Is = Node::State::Entered;
  }
  return std::make_unique<AheadFolder>(*this, 1, std::move(node), std::move(open), status);
}

std::unique_ptr<Folder> ReadAhead::OpenChild(Folder& parentFolder, const FolderEntry& entry) {
  auto& parent = static_cast<AheadFolder&>(parentFolder);
  const int depth = parent.Depth() + 1;
  if (!parent.Of() || m_stopped) return ReadHere(parent.Open(), entry, depth, nullptr);

  Pool& pool = *m_pool;
  Pool::Closings closings;
  auto lock = pool.Lock();
  std::shared_ptr<Node> child = pool.EnterNext(*parent.Of(), entry.Position, closings);
  if (!child || child->Is == Node::State::Entered) {
    lock.unlock();
    return ReadHere(parent.Open(), entry, depth, std::move(child));
  }
  if (!pool.WaitWhileReading(lock, *child, m_giveUpWaiting)) {
    pool.GiveUp(*child, closings);
    lock.unlock();
    return std::make_unique<AheadFolder>(*this, depth, nullptr, nullptr, FolderStatus::Unreadable,
                                         EntryBlock(), true);
  }
  if (child->Is == Node::State::Ready) {
    const FolderStatus status = child->Status;
    std::shared_ptr<Folder> open = child->Open;
    EntryBlock entries = std::move(child->Entries);
    const bool complete = child->Complete;
    pool.Enter(*child, closings);
    lock.unlock();
    if (depth >= m_maxLevel) child.reset();
    return std::make_unique<AheadFolder>(*this, depth, std::move(child), std::move(open), status,
                                         std::move(entries), complete);
  }
  // A thread ran short of descriptors: the walk tries again, from the folder it kept.
  const std::shared_ptr<Folder> from =
      child->Is == Node::State::Retry ? std::move(child->Open) : nullptr;
  child->Is = Node::State::Entered;
  lock.unlock();
  return ReadHere(from ? from.get() : parent.Open(), entry, depth, std::move(child));
}

// Opens on the walk's thread the folder `entry` of `from`, which no thread has read.
std::unique_ptr<Folder> ReadAhead::ReadHere(Folder* from, const FolderEntry& entry, int depth,
                                            std::shared_ptr<Node> node) {
  if (from == nullptr) {
    return std::make_unique<AheadFolder>(*this, depth, nullptr, nullptr, FolderStatus::Unreadable,
                                         EntryBlock(), true);
  }
  std::shared_ptr<Folder> open = m_system.OpenChild(*from, entry);
  const FolderStatus status = open->Status();
  if (depth >= m_maxLevel || m_stopped) node.reset();
  return std::make_unique<AheadFolder>(*this, depth, std::move(node), std::move(open), status);
}

}  // namespace kestrune
