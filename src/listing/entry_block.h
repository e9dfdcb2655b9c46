// A folder's entries as reading ahead hands them over: in blocks of memory rather than one
// allocation an entry. Used by the read-ahead pool only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "listing/read_ahead.h"

namespace kestrune {

/// Entries of a folder in two blocks of memory: the names one after another, and a record
/// per entry. A folder is handed over by moving the two blocks, however many entries it has,
/// and sorted by moving its records only, so that a sorted folder is held once.
class EntryBlock {
 public:
  std::size_t Size() const { return m_items.size(); }
  /// Memory that the entries take.
  std::size_t Bytes() const { return m_names.capacity() + m_items.capacity() * sizeof(Item); }
  /// Bytes of the entries themselves.
  std::size_t Used() const { return m_names.size() + m_items.size() * sizeof(Item); }
  void Clear();
  /// Whether the block is small enough to be kept for another folder once it is done with.
  bool WorthKeeping() const { return Bytes() <= 8 * 1024; }
  void Append(const FolderEntry& entry);
  /// Puts the entries in `order`, names left where they are.
  void Sort(const EntryOrder& order);
  /// A copy that takes no more memory than its entries.
  EntryBlock Trimmed() const;
  /// Fills `entry` with entry `i`.
  void Get(std::size_t i, FolderEntry& entry) const;
  /// Whether entry `i` is a folder that the walk enters: a folder, not a link to one.
  bool IsSubfolder(std::size_t i) const { return m_items[i].IsFolder && !m_items[i].IsLink; }
  std::string_view Name(std::size_t i) const { return NameOf(m_items[i]); }
  std::uint64_t Position(std::size_t i) const { return m_items[i].Position; }

 private:
  struct Item {
    std::size_t NameBegin;
    std::uint64_t Position;
    std::uint32_t NameLength;
    bool IsFolder;
    bool IsLink;
  };
  std::string_view NameOf(const Item& item) const {
    return std::string_view(m_names).substr(item.NameBegin, item.NameLength);
  }

  std::string m_names;
  std::vector<Item> m_items;
};

/// The subfolders of a folder known so far, in the walk's order: the walk has entered those
/// before `Entered`; from there to `Taken` they are read ahead or being read; the rest wait.
struct Subfolders {
  struct Place {
    std::uint32_t Index;                    // among the entries the folder delivers
    std::size_t NameEnd;                    // in Names
    std::uint64_t Position;                 // as the system's read delivered it
    std::shared_ptr<ReadAhead::Node> Read;  // once taken by a thread, until entered
  };
  std::string Names;
  std::vector<Place> Places;
  std::size_t Entered = 0;
  std::size_t Taken = 0;

  bool AllTaken() const { return Taken == Places.size(); }
  /// Memory that the subfolders take.
  std::size_t Bytes() const { return Names.capacity() + Places.capacity() * sizeof(Place); }
  /// Fills `entry` with subfolder `i` as its folder delivered it.
  void Get(std::size_t i, FolderEntry& entry) const;
  /// The subfolders among `entries`, the first of which the folder delivers at `firstIndex`.
  void Collect(const EntryBlock& entries, std::uint32_t firstIndex);
  /// Appends `more`, after forgetting the subfolders entered.
  void Append(const Subfolders& more);
};

}  // namespace kestrune
