#include "listing/read_ahead.h"

#include <atomic>
#include <cstdint>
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

// A folder whose reading was given up: the system held it up after an abort.
class GivenUpFolder final : public Folder {
 public:
  FolderStatus Status() const override { return FolderStatus::Unreadable; }
  bool Next(FolderEntry&) override { return false; }
  std::unique_ptr<Folder> OpenChild(const FolderEntry&) override {
    return std::make_unique<GivenUpFolder>();
  }
};

}  // namespace

std::size_t ReadAheadThreadsRunning() {
  return g_threadsRunning.load();
}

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
    m_ahead.m_open.push_back(this);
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
    try {
      block.Entries.Get(m_next, entry);
    } catch (const std::bad_alloc&) {
      if (!m_ahead.GiveBack()) throw;
      block.Entries.Get(m_next, entry);
    }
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
    return m_ahead.Opened(m_ahead.Retried([&] { return m_pool.EnterChild(parent, index); }));
  }

  /// Drops what was read ahead below it.
  void DropBelow() {
    for (const std::shared_ptr<Request>& block : m_blocks) m_pool.DropBelow(*block);
  }

 private:
  // Goes on with the next block; false when it was given up.
  bool MoveOn() {
    std::shared_ptr<Request> next =
        m_ahead.Retried([&] { return m_pool.EnterNextBlock(*m_blocks.back()); });
    if (!next) {
      m_givenUp = true;
      return false;
    }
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
      const Request& block = *m_blocks[i];
      if (holds(block, m_folders[0]) || holds(block, m_folders[1])) {
        ++i;
        continue;
      }
      m_pool.Release(*m_blocks[i], false);
      m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  ReadAhead& m_ahead;
  Pool& m_pool;
  std::vector<std::shared_ptr<Request>> m_blocks;  // the one delivered from last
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
  m_inCallAtEnd.resize(threads);
  // One a level, so that entering a folder never needs memory for it.
  m_open.reserve(static_cast<std::size_t>(maxLevel) + 1);
  const ThreadStarter start = hooks.StartThread ? std::move(hooks.StartThread) : StartThread;
  m_threads.reserve(threads);
  for (unsigned worker = 0; worker < threads; ++worker) {
    ++g_threadsRunning;
    try {
      // The thread shares the pool, so that a thread left waiting for the system finds it.
      m_threads.push_back(start([pool = m_pool, worker]() mutable {
        try {
          pool->Work(worker);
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
  m_pool->SetThreads(m_threads.size());
}

ReadAhead::~ReadAhead() {
  EndThreads(false);
}

void ReadAhead::EndThreads(bool patient) {
  m_pool->End(m_inCallAtEnd, patient);
  for (std::size_t worker = 0; worker < m_threads.size(); ++worker) {
    if (m_inCallAtEnd[worker]) {
      m_threads[worker].Detach();
    } else {
      m_threads[worker].Join();
    }
  }
  m_threads.clear();
}

std::unique_ptr<Folder> ReadAhead::OpenStart(std::string_view path, const EntryWants& wants) {
  // With nothing to read ahead nor to sort, the walk reads the system's folders itself.
  if (m_threads.empty() && !m_ordered) return m_system.OpenStart(path, wants);
  return Opened(Retried([&] { return m_pool->EnterStart(path, wants); }));
}

void ReadAhead::Stop() {
  if (m_stopped) return;
  m_stopped = true;
  DropAhead(false);
}

void ReadAhead::DropAhead(bool forGood) {
  m_pool->StopReadingAhead(forGood);
  for (AheadFolder* folder : m_open) folder->DropBelow();
}

template <typename Enter>
std::shared_ptr<ReadAhead::Request> ReadAhead::Retried(Enter enter) {
  std::shared_ptr<Request> entered;
  try {
    entered = enter();
  } catch (const std::bad_alloc&) {
    if (!GiveBack()) throw;
    entered = enter();
  }
  // A thread found no memory: the walk reads alone, and the threads give back what they hold.
  if (m_pool->WalksAlone()) GiveBack();
  return entered;
}

bool ReadAhead::GiveBack() {
  if (m_alone || m_threads.empty()) return false;
  m_alone = true;
  DropAhead(true);
  EndThreads(true);
  return true;
}

std::unique_ptr<Folder> ReadAhead::Opened(std::shared_ptr<Request> request) {
  if (!request) return std::make_unique<GivenUpFolder>();
  return std::make_unique<AheadFolder>(*this, std::move(request));
}

}  // namespace kestrune
