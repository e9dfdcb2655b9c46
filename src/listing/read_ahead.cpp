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

// A folder as the walk sees it: the entries read ahead first, then the rest, read a block at a
// time by a thread at the walk's request (or by the walk itself when there is no thread). The
// subfolders among the entries read so are handed to the threads.
class ReadAhead::AheadFolder final : public Folder {
 public:
  /// `node`: none when no thread reads the folders below it.
  AheadFolder(ReadAhead& ahead, int depth, std::shared_ptr<Node> node, std::shared_ptr<Folder> open,
              FolderStatus status, int errorCode, EntryBlock entries = {}, bool complete = false)
      : m_ahead(ahead),
        m_depth(depth),
        m_node(std::move(node)),
        m_open(std::move(open)),
        m_status(status),
        m_errorCode(errorCode),
        m_complete(complete) {
    m_received = entries.Size();
    m_read.Entries =
        entries.Size() > 0 || ahead.m_spare.empty() ? std::move(entries) : ahead.TakeSpare();
    if (m_received > 0) AskForNextBlock();
  }
  ~AheadFolder() override {
    m_ahead.KeepSpare(m_read.Entries);
    if (m_coming) {
      const auto lock = m_ahead.m_pool->Lock();
      m_ahead.m_pool->Abandon(*m_coming);
    }
    if (!m_node) return;
    // Only a walk that leaves a folder early (an abort, a write error) leaves subfolders of
    // it not entered. Below.Entered and Places.size() are the walk's: read without the lock.
    const Subfolders& below = m_node->Below;
    if (below.Entered == below.Places.size()) return;
    const auto lock = m_ahead.m_pool->Lock();
    m_ahead.m_pool->DropBelow(*m_node, m_ahead.m_closings);
    // Closed under the lock: a destructor allocates nothing.
    m_ahead.m_closings.clear();
  }
  AheadFolder(const AheadFolder&) = delete;
  AheadFolder& operator=(const AheadFolder&) = delete;

  FolderStatus Status() const override { return m_status; }
  int ErrorCode() const override { return m_errorCode; }

  bool Next(FolderEntry& entry) override {
    while (m_next == m_read.Entries.Size()) {
      if (m_read.HasPending) {
        // Read when memory ran short: it comes after the entries kept.
        m_read.HasPending = false;
        std::swap(entry, m_read.Pending);
        entry.Position = m_delivered++;
        ++m_received;
        return true;
      }
      if (m_complete || !m_open) return false;
      // With no thread at all and no order, the walk reads straight into its own entry.
      if (m_ahead.m_threads.empty() && !m_node && !m_ahead.m_ordered) {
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
  const std::shared_ptr<Folder>& Open() const { return m_open; }

 private:
  void ReadMore() {
    Pool& pool = *m_ahead.m_pool;
    const int depth = m_node ? m_depth : INT_MAX;
    m_next = 0;
    // A folder to sort is read whole with its open; one that the walk opened itself (no
    // thread could) it reads itself.
    if (m_ahead.m_threads.empty() || m_ahead.m_ordered || !ReadThroughThread()) {
      m_read.Below = Subfolders();
      pool.ReadEntries(*m_open, depth, static_cast<std::uint32_t>(m_received), m_ahead.m_scratch,
                       m_read);
    }
    m_received += m_read.Entries.Size();
    m_complete = m_read.Complete;
    AskForNextBlock();
    if (m_read.Below.Places.empty() || m_ahead.m_stopped) return;
    const auto lock = pool.Lock();
    pool.AddSubfolders(m_node, m_read, m_open);
  }

  // A job that reads the next block of the folder, into `block`, from the entry m_received.
  std::shared_ptr<Job> ReadJob(EntryBlock block) const {
    auto job = std::make_shared<Job>();
    job->What = Job::Kind::Read;
    job->From = m_open;
    job->Depth = m_node ? m_depth : INT_MAX;
    job->FirstIndex = static_cast<std::uint32_t>(m_received);
    job->Result.Entries = std::move(block);
    return job;
  }

  // Asks a thread for the next block of a wide folder while the walk lists this one, so that
  // it is there when the walk gets to it.
  void AskForNextBlock() {
    if (m_complete || !m_open || m_read.HasPending || m_ahead.m_threads.empty() ||
        m_ahead.m_ordered || m_ahead.m_stopped || m_coming) {
      return;
    }
    try {
      auto job = ReadJob(std::move(m_nextBlock));
      job->Ahead = true;
      if (m_ahead.AskAhead(job)) {
        m_coming = std::move(job);
      } else {
        m_nextBlock = std::move(job->Result.Entries);
      }
    } catch (const std::bad_alloc&) {
      // The walk asks for it when it gets there.
    }
  }

  // Has a thread read the next block into m_read; false when the walk must read it itself.
  bool ReadThroughThread() {
    std::shared_ptr<Job> job = std::move(m_coming);
    Answer answer;
    if (job) {
      // The block just listed serves the next one asked for.
      m_nextBlock = std::move(m_read.Entries);
      m_read = FolderRead();
      answer = m_ahead.Await(*job);
    } else {
      job = ReadJob(std::move(m_read.Entries));
      m_read = FolderRead();
      answer = m_ahead.Ask(job);
    }
    switch (answer) {
      case Answer::Done:
        m_read.Entries = std::move(job->Result.Entries);
        m_read.Below = std::move(job->Result.Below);
        m_read.Complete = job->Result.Complete;
        m_read.HasPending = job->Result.HasPending;
        std::swap(m_read.Pending, job->Result.Pending);
        return true;
      case Answer::GivenUp:
        // The system holds the read up and the run is aborted: the folder ends here.
        m_read.Complete = true;
        return true;
      case Answer::DoItYourself:
        m_read.Entries = std::move(job->Result.Entries);
        break;
    }
    return false;
  }

  ReadAhead& m_ahead;
  const int m_depth;
  const std::shared_ptr<Node> m_node;
  const std::shared_ptr<Folder> m_open;
  const FolderStatus m_status;
  const int m_errorCode;
  FolderRead m_read;  // its entries in memory, m_next the next to deliver
  std::size_t m_next = 0;
  std::uint64_t m_delivered = 0;
  std::uint64_t m_received = 0;  // entries read into memory so far
  bool m_complete;
  std::shared_ptr<Job> m_coming;  // the next block, asked for ahead
  EntryBlock m_nextBlock;         // a block to read it into
};

ReadAhead::ReadAhead(FolderSource& system, unsigned jobs, int maxLevel,
                     const ReadAheadBudget& budget, ReadAheadHooks hooks)
    : m_system(system),
      m_maxLevel(maxLevel),
      m_ordered(static_cast<bool>(hooks.Order)),
      m_giveUpWaiting(std::move(hooks.GiveUpWaiting)),
      m_pool(std::make_shared<Pool>(jobs, maxLevel, budget, std::move(hooks.Order))) {
  // Reserved now, so that a destructor never allocates.
  m_spare.reserve(kSpareBlocks);
  m_closings.reserve(kSpareBlocks);
  m_inCallAtEnd.resize(jobs);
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
          // Out of memory outside a call of the system: the others and the walk go on.
        }
        pool->ThreadEnded();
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
  {
    auto lock = m_pool->Lock();
    m_pool->End(lock, Pool::kGrace, m_closings, m_inCallAtEnd);
  }
  m_closings.clear();
  for (std::size_t worker = 0; worker < m_threads.size(); ++worker) {
    if (m_inCallAtEnd[worker]) {
      m_threads[worker].Detach();
    } else {
      m_threads[worker].Join();
    }
  }
  m_threads.clear();
}

void ReadAhead::Stop() {
  if (m_stopped) return;
  m_stopped = true;
  {
    const auto lock = m_pool->Lock();
    m_pool->StopReadingAhead(m_closings);
  }
  m_closings.clear();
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

ReadAhead::Answer ReadAhead::Ask(const std::shared_ptr<Job>& job,
                                 std::unique_lock<std::mutex> held) {
  std::unique_lock<std::mutex> lock = held.owns_lock() ? std::move(held) : m_pool->Lock();
  try {
    if (!m_pool->Submit(job)) return Answer::DoItYourself;
  } catch (const std::bad_alloc&) {
    return Answer::DoItYourself;
  }
  return WaitForAnswer(*job, lock);
}

bool ReadAhead::AskAhead(const std::shared_ptr<Job>& job) {
  const auto lock = m_pool->Lock();
  try {
    return m_pool->Submit(job);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

ReadAhead::Answer ReadAhead::Await(Job& job) {
  auto lock = m_pool->Lock();
  return WaitForAnswer(job, lock);
}

ReadAhead::Answer ReadAhead::WaitForAnswer(Job& job, std::unique_lock<std::mutex>& lock) {
  // Once an answer was given up, the run is aborted and the system holds threads up: the
  // rest are given up at once.
  const Answer answer = m_pool->WaitForJob(lock, job, m_giveUpWaiting,
                                           m_gaveUp ? std::chrono::milliseconds(0) : Pool::kGrace);
  if (answer == Answer::GivenUp) m_gaveUp = true;
  return answer;
}

std::unique_ptr<Folder> ReadAhead::OpenStart(std::string_view path) {
  std::shared_ptr<Node> node;
  if (!m_threads.empty() && 1 < m_maxLevel) {
    node = std::make_shared<Node>();
    node->Is = Node::State::Entered;
  }
  if (!m_threads.empty()) {
    auto job = std::make_shared<Job>();
    job->What = Job::Kind::OpenStart;
    job->Path = path;
    switch (Ask(job)) {
      case Answer::Done:
        return FromAnswer(*job, 1, std::move(node));
      case Answer::GivenUp:
        return NotRead(1);
      case Answer::DoItYourself:
        break;
    }
  }
  std::shared_ptr<Folder> open = m_system.OpenStart(path);
  const FolderStatus status = open->Status();
  const int error = open->ErrorCode();
  return std::make_unique<AheadFolder>(*this, 1, std::move(node), std::move(open), status, error);
}

std::unique_ptr<Folder> ReadAhead::OpenChild(Folder& parentFolder, const FolderEntry& entry) {
  auto& parent = static_cast<AheadFolder&>(parentFolder);
  const int depth = parent.Depth() + 1;
  if (!parent.Of() || m_stopped) return OpenThroughThread(parent.Open(), entry, depth, nullptr, {});

  Pool& pool = *m_pool;
  auto lock = pool.Lock();
  std::shared_ptr<Node> child = pool.EnterNext(*parent.Of(), entry.Position, m_closings);
  if (!child || child->Is == Node::State::Entered) {
    // Asked for under the same lock: no thread takes a folder further on before it.
    return OpenThroughThread(parent.Open(), entry, depth, std::move(child), std::move(lock));
  }
  const auto grace = m_gaveUp ? std::chrono::milliseconds(0) : Pool::kGrace;
  if (!pool.WaitWhileReading(lock, *child, m_giveUpWaiting, grace)) {
    m_gaveUp = true;
    pool.GiveUp(*child, m_closings);
    lock.unlock();
    m_closings.clear();
    return NotRead(depth);
  }
  if (child->Is == Node::State::Ready) {
    const FolderStatus status = child->Status;
    const int error = child->ErrorCode;
    std::shared_ptr<Folder> open = child->Open;
    EntryBlock entries = std::move(child->Entries);
    const bool complete = child->Complete;
    pool.Enter(*child, m_closings);
    lock.unlock();
    m_closings.clear();
    if (depth >= m_maxLevel) child.reset();
    return std::make_unique<AheadFolder>(*this, depth, std::move(child), std::move(open), status,
                                         error, std::move(entries), complete);
  }
  // A thread could not read it (no descriptor or memory left, or too large to hold): a job
  // reads it now, from the folder it kept.
  std::shared_ptr<Folder> from = child->Is == Node::State::Retry ? std::move(child->Open) : nullptr;
  child->Is = Node::State::Entered;
  return OpenThroughThread(from ? from : parent.Open(), entry, depth, std::move(child),
                           std::move(lock));
}

// Opens the folder `entry` of `from`, which no thread has read ahead: by a thread when there
// is one, else on the walk's thread.
std::unique_ptr<Folder> ReadAhead::OpenThroughThread(const std::shared_ptr<Folder>& from,
                                                     const FolderEntry& entry, int depth,
                                                     std::shared_ptr<Node> node,
                                                     std::unique_lock<std::mutex> lock) {
  Answer answer = Answer::DoItYourself;
  std::shared_ptr<Job> job;
  if (from && !m_threads.empty()) {
    job = std::make_shared<Job>();
    job->What = Job::Kind::OpenChild;
    job->From = from;
    job->Entry = entry;
    job->Depth = depth;
    answer = Ask(job, std::move(lock));
  }
  if (lock.owns_lock()) lock.unlock();
  m_closings.clear();
  if (!from || answer == Answer::GivenUp) return NotRead(depth);
  if (answer == Answer::Done) return FromAnswer(*job, depth, std::move(node));
  return OpenHere(from.get(), entry, depth, std::move(node));
}

// The folder a job opened and read, for the walk; its subfolders go to the threads.
std::unique_ptr<Folder> ReadAhead::FromAnswer(Job& job, int depth, std::shared_ptr<Node> node) {
  FolderRead& read = job.Result;
  if (depth >= m_maxLevel || m_stopped) node.reset();
  auto folder =
      std::make_unique<AheadFolder>(*this, depth, node, read.Open, read.Status, read.ErrorCode,
                                    std::move(read.Entries), read.Complete);
  if (node && !read.Below.Places.empty()) {
    const auto lock = m_pool->Lock();
    m_pool->AddSubfolders(node, read, read.Open);
  }
  return folder;
}

// A folder given up: the system held it up after an abort.
std::unique_ptr<Folder> ReadAhead::NotRead(int depth) {
  return std::make_unique<AheadFolder>(*this, depth, nullptr, nullptr, FolderStatus::Unreadable, 0,
                                       EntryBlock(), true);
}

// Opens on the walk's thread the folder `entry` of `from`, which no thread has read.
std::unique_ptr<Folder> ReadAhead::OpenHere(Folder* from, const FolderEntry& entry, int depth,
                                            std::shared_ptr<Node> node) {
  if (from == nullptr) return NotRead(depth);
  std::shared_ptr<Folder> open = m_system.OpenChild(*from, entry);
  const FolderStatus status = open->Status();
  const int error = open->ErrorCode();
  if (depth >= m_maxLevel || m_stopped) node.reset();
  return std::make_unique<AheadFolder>(*this, depth, std::move(node), std::move(open), status,
                                       error);
}

}  // namespace kestrune
