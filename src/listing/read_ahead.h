// Folders read ahead of a depth-first walk by a pool of threads.
//
//  - One kind of work: a Request reads one block of a folder's entries (the first also opens
//    it). Requests wait in one heap, nearest first in the walk's order; the walk entering a
//    block queues its folder's next, and a block read its subfolders' first, one at a time.
//  - The walk awaits the request it needs: a thread takes it whatever the budget. With threads
//    the walk never calls the system; an abort ends its wait (a block that has not come a
//    tenth of a second later is given up). Without threads, or once memory ran short (the
//    threads end and give back all they hold), the walk does its requests itself, or, with no
//    order and no threads, reads the system's folders.
//  - One budget in bytes bounds the blocks held, whatever the number of threads; folders
//    opened ahead count against a share of descriptors.
//  - One mutex guards the queue and the requests' states: each function of the pool that the
//    walk or a thread calls takes it itself; only the pool's own wait receives it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "listing/name_order.h"
#include "platform/folder_source.h"
#include "platform/threads.h"

namespace kestrune {

/// How far the pool may read ahead of the walk, whatever the number of threads.
struct ReadAheadBudget {
  /// Blocks held and not yet listed: with fewer, on a warm cache (a few microseconds a small
  /// folder) threads that a full budget put to sleep wake too late.
  std::size_t Folders = 2048;
  /// Bytes of the blocks held: read ahead, being read, or being listed (entries, sorted or
  /// not, and the system's records of a folder still open).
  std::size_t Bytes = 4 * 1024 * 1024;
  /// A folder's entries read at a time, in bytes; a folder to sort is read whole.
  std::size_t BytesPerFolder = 64 * 1024;
  /// Folders that the pool may hold open on top of the walk's own.
  std::size_t Descriptors = 256;
};

/// Starts a thread that runs `work`; throws std::system_error when the system has none to give.
using ThreadStarter = std::function<Thread(std::function<void()> work)>;

/// What a pool needs of the run around it; every member may be left empty.
struct ReadAheadHooks {
  /// Called every few milliseconds while the walk waits for a block; true: the run is aborted,
  /// and a block that does not come a tenth of a second later (or twice the slowest answer of
  /// the run) is given up, and so is every later one: the folder delivers no more entries.
  std::function<bool()> GiveUpWaiting;
  /// The order of each folder's entries; none: the order of the system's read.
  EntryOrder Order;
  /// How the threads are started; none: with a stack of a quarter of a megabyte.
  ThreadStarter StartThread;
};

/// A source of folders for a walk, from one thread, that enters folders depth first in the
/// order their parents deliver them, no deeper than `maxLevel` (the start folder's entries are
/// at level 1). Up to `jobs` threads (none for 1) read through `system` the blocks it will
/// need next. Each folder is read once and delivers its entries in the order of the system's
/// read (or `hooks.Order`'s), as the walk would read them itself. The start folder is only
/// opened: its entries are read once the walk asks for the first.
class ReadAhead final : public FolderSource {
 public:
  ReadAhead(FolderSource& system, unsigned jobs, int maxLevel, const ReadAheadBudget& budget = {},
            ReadAheadHooks hooks = {});
  /// Ends the threads: joined, or, when still in a call of the system, left to end by themselves.
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override;

  /// Ends all reading ahead: what was read ahead is dropped, and no folder may be opened after
  /// it; the walk's folders go on delivering their entries as their blocks come (see
  /// GiveUpWaiting).
  void Stop();

  /// Memory ran short: reading ahead ends for good and gives back what it holds, its threads
  /// ended and joined; false when it held nothing (no threads, or given back already).
  bool GiveBack() override;

 private:
  class Pool;
  struct Request;
  class AheadFolder;
  using Blocks = std::vector<std::shared_ptr<Request>>;

  std::unique_ptr<Folder> Opened(const std::shared_ptr<Request>& request);

  FolderSource& m_system;
  const bool m_ordered;
  std::shared_ptr<Pool> m_pool;
  std::vector<Blocks*> m_open;  // the blocks of the walk's folders, the deepest last
  bool m_stopped = false;
};

/// Threads of reading ahead not ended yet in the process: once every pool has stopped, those
/// left in a call of the system. A program that ends while there are any must end without
/// running the destructors of its static objects.
std::size_t ReadAheadThreadsRunning();

}  // namespace kestrune
