// Folders read ahead of a depth-first walk by a pool of threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/folder_source.h"

namespace kestrune {

/// How far the pool may read ahead of the walk.
struct ReadAheadBudget {
  /// Folders read ahead and not yet entered by the walk. Folders that the walk will enter
  /// within the next few (as many as there are threads) may go up to twice this figure, so
  /// that folders far ahead never hold up the near ones.
  std::size_t Folders = 256;
  /// Bytes of entries held for those folders, with the same allowance.
  std::size_t Bytes = 2 * 1024 * 1024;
  /// Entries of one folder read ahead, in bytes: the rest of a wide folder is read by the
  /// walk as it goes.
  std::size_t BytesPerFolder = 64 * 1024;
  /// Open folders that the pool may hold on top of the walk's own.
  std::size_t Descriptors = 256;
  /// Reads ahead only while a folder's open and first read take this long on average,
  /// that is while they wait for a disk or a network: a folder that the system has at hand
  /// is read faster by the walk than handed over to it by another thread.
  std::int64_t SlowReadNanos = 150'000;
};

/// A source of folders for a walk that enters folders depth first, in the order in which
/// their parents deliver them, and no deeper than `maxLevel` (the start folder's entries
/// are at level 1). While the walk lists a folder, `jobs` threads open and read the folders
/// that it will enter next, nearest first, through `system`; the walk then takes their
/// entries from memory. Every folder is read once and delivers its entries in the order of
/// the system's read, so a walk sees exactly what it would see reading for itself. The walk
/// calls OpenStart, OpenChild and the folders' Next from one thread. No thread and no open
/// folder of the pool outlives it.
class ReadAhead final : public FolderSource {
 public:
  ReadAhead(FolderSource& system, unsigned jobs, int maxLevel, ReadAheadBudget budget = {});
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  std::unique_ptr<Folder> OpenStart(std::string_view path) override;
  std::unique_ptr<Folder> OpenChild(Folder& parent, const FolderEntry& entry) override;

  /// Ends all reading ahead: the threads are joined and what they read is dropped. Folders
  /// that the walk holds open go on delivering their entries, read by the walk itself; no
  /// folder may be opened after it (the walk enters none after an abort).
  void Stop();

  struct Node;

 private:
  class AheadFolder;
  struct Candidate {
    Node* Parent;
    FolderEntry Entry;
  };
  struct CandidateOrder {
    bool operator()(const Candidate& a, const Candidate& b) const;
  };

  using Clock = std::chrono::steady_clock;

  void Work();
  bool WorkAffordable() const;
  void WakeWorkers(std::size_t count);
  void NoteReadTime(Clock::duration took);
  /// Folder reads wait for a disk or a network, and threads read ahead.
  bool Slow() const {
    return m_readNanos.load(std::memory_order_relaxed) >= m_budget.SlowReadNanos;
  }
  bool TakeWork(std::unique_lock<std::mutex>& lock, std::shared_ptr<Node>& node,
                std::shared_ptr<Folder>& parentFolder, FolderEntry& entry);
  void Publish(const std::shared_ptr<Node>& node, std::shared_ptr<Folder> folder,
               std::shared_ptr<Folder> parentFolder, std::vector<FolderEntry> entries,
               std::size_t bytes, bool complete);
  void AddCandidates(Node& node, const std::vector<FolderEntry>& entries);
  std::size_t HeldBefore(const Candidate& candidate) const;
  void Unhold(Node& node);
  void DropChildren(Node& node);
  void ReleaseFolderWhenDone(Node& node);
  std::unique_ptr<Folder> OpenHere(AheadFolder& parent, std::shared_ptr<Node> node,
                                   const FolderEntry& entry, std::shared_ptr<Folder> from);

  FolderSource& m_system;
  const unsigned m_jobs;
  const int m_maxLevel;
  const ReadAheadBudget m_budget;

  std::mutex m_mutex;
  std::condition_variable m_workReady;  // for the threads: something to read, or stop
  std::condition_variable m_nodeRead;   // for the walk: a folder it waits for was read
  bool m_stopping = false;
  std::size_t m_idle = 0;           // threads waiting for work
  std::size_t m_reading = 0;        // threads reading a folder
  const Node* m_awaited = nullptr;  // the folder the walk waits for
  /// Average time of the latest folder reads, open and first entries.
  std::atomic<std::int64_t> m_readNanos = 0;

  /// Subfolders known to be entered later and not yet being read, nearest first.
  std::set<Candidate, CandidateOrder> m_candidates;
  /// Folders being read or read ahead and not yet entered, nearest first.
  std::vector<Node*> m_held;
  std::size_t m_heldBytes = 0;
  std::size_t m_heldDescriptors = 0;
  std::vector<std::thread> m_threads;
};

}  // namespace kestrune
