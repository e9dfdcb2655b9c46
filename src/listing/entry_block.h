// A folder's entries as reading ahead hands them over: in blocks of memory rather than one
// allocation an entry. Used by the read-ahead only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_source.h"

namespace kestrune {

/// What an order of a folder's entries may look at.
struct EntryKey {
  std::string_view Name;
  bool IsFolder = false;
  /// Zero when the details were not asked for or not known.
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;
  /// Place in the system's read.
  std::uint64_t Position = 0;
};

/// Whether entry `a` comes before entry `b` in the order in which the walk lists a folder's
/// entries (a strict weak order).
using EntryOrder = std::function<bool(const EntryKey& a, const EntryKey& b)>;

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
  /// Lets go of the room that the entries do not use.
  void Shrink() { *this = EntryBlock(*this); }
  /// Makes room for one more entry with a name of up to kLongestName bytes (and its details),
  /// so that the Append after it never runs short of memory.
  void MakeRoom(bool details);
  static constexpr std::size_t kLongestName = 1024;
  /// Appends `entry`, with its details when `details` (every entry of a block has them, or
  /// none).
  void Append(const FolderEntry& entry, bool details);
  /// Puts the entries in `order`, names left where they are.
  void Sort(const EntryOrder& order);
  /// Fills `entry` with entry `i` (its Position as the system's read delivered it).
  void Get(std::size_t i, FolderEntry& entry) const;
  /// Whether entry `i` is a folder that the walk enters: a folder, not a link to one.
  bool IsSubfolder(std::size_t i) const { return m_items[i].IsFolder && !m_items[i].IsLink; }
  std::string_view Name(std::size_t i) const { return NameOf(m_items[i]); }

 private:
  struct Item {
    std::size_t NameBegin;
    std::uint64_t Position;
    std::uint32_t NameLength;
    bool IsFolder;
    bool IsLink;
    EntryType Type;
    bool Executable;
  };
  EntryKey KeyOf(std::size_t i) const;
  std::string_view NameOf(const Item& item) const {
    return std::string_view(m_names).substr(item.NameBegin, item.NameLength);
  }

  struct Details {
    std::uint64_t Size;
    std::int64_t Modified;
    bool Known;
  };

  std::string m_names;
  std::vector<Item> m_items;
  std::vector<Details> m_details;  // by item, when asked for
};

}  // namespace kestrune
