// A folder's entries as reading ahead hands them over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "listing/name_order.h"
#include "platform/folder_source.h"

namespace kestrune {

/// Entries of a folder in two blocks of memory: the names one after another, and a record per
/// entry. A folder is handed over by moving the blocks, however many entries it has, and
/// sorted by moving its records only, so that a sorted folder is held once.
class EntryBlock {
 public:
  std::size_t Size() const { return m_items.size(); }
  /// Memory that the entries take.
  std::size_t Bytes() const { return m_names.capacity() + m_items.capacity() * sizeof(Item); }
  /// Bytes of the entries themselves.
  std::size_t Used() const { return m_names.size() + m_items.size() * sizeof(Item); }
  void Clear() {
    m_names.clear();
    m_items.clear();
  }

  /// Makes room for one more entry with a name of up to kLongestName bytes, so that the Append
  /// after it never runs short of memory.
  void MakeRoom() {
    if (m_items.size() == m_items.capacity()) m_items.reserve(2 * m_items.size() + 16);
    if (m_names.capacity() - m_names.size() < kLongestName) {
      // Names are found by 32-bit places: a block of over 4 GB of names is a want of memory.
      if (m_names.size() > UINT32_MAX - kLongestName) throw std::bad_alloc();
      m_names.reserve(std::max(2 * m_names.capacity(), m_names.size() + kLongestName));
    }
  }
  static constexpr std::size_t kLongestName = 1024;

  void Append(const FolderEntry& entry) {
    MakeRoom();
    m_items.push_back({static_cast<std::uint32_t>(m_names.size()),
                       static_cast<std::uint32_t>(entry.Position),
                       static_cast<std::uint16_t>(entry.Name.size()), entry.IsFolder, entry.IsLink,
                       entry.Executable, entry.HasDetails, entry.Type, entry.Size, entry.Modified});
    m_names.insert(m_names.end(), entry.Name.begin(), entry.Name.end());
  }

  /// Puts the entries in `order`.
  void Sort(const EntryOrder& order) {
    const auto key = [&](const Item& item) {
      return EntryKey{Name(item), item.IsFolder, item.Size, item.Modified, item.Position};
    };
    std::sort(m_items.begin(), m_items.end(),
              [&](const Item& a, const Item& b) { return order(key(a), key(b)); });
  }

  /// Fills `entry` with entry `i` (its Position as the system's read delivered it).
  void Get(std::size_t i, FolderEntry& entry) const {
    const Item& item = m_items[i];
    entry.Name = Name(item);
    entry.IsFolder = item.IsFolder;
    entry.IsLink = item.IsLink;
    entry.Executable = item.Executable;
    entry.HasDetails = item.HasDetails;
    entry.Type = item.Type;
    entry.Position = item.Position;
    entry.Size = item.Size;
    entry.Modified = item.Modified;
  }
  /// Whether entry `i` is a folder that the walk enters: a folder, not a link to one.
  bool IsSubfolder(std::size_t i) const { return m_items[i].IsFolder && !m_items[i].IsLink; }

 private:
  struct Item {
    std::uint32_t NameBegin;
    std::uint32_t Position;  // no folder holds 4 billion entries
    std::uint16_t NameLength;
    bool IsFolder;
    bool IsLink;
    bool Executable;
    bool HasDetails;
    EntryType Type;
    std::uint64_t Size;
    std::int64_t Modified;
  };
  std::string_view Name(const Item& item) const {
    return {m_names.data() + item.NameBegin, item.NameLength};
  }

  // Not a string: one assigned an empty one keeps its room, and a block dropped by assigning
  // it EntryBlock() would go on holding its names.
  std::vector<char> m_names;
  std::vector<Item> m_items;
};

}  // namespace kestrune
