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

/// Entries of a folder in a few blocks of memory: the names one after another, a record per
/// entry and, when asked for, their details. A folder is handed over by moving the blocks,
/// however many entries it has, and sorted by moving its records only, so that a sorted
/// folder is held once.
class EntryBlock {
 public:
  std::size_t Size() const { return m_items.size(); }
  /// Memory that the entries take.
  std::size_t Bytes() const {
    return m_names.capacity() + m_items.capacity() * sizeof(Item) +
           m_details.capacity() * sizeof(Details);
  }
  /// Bytes of the entries themselves.
  std::size_t Used() const {
    return m_names.size() + m_items.size() * sizeof(Item) + m_details.size() * sizeof(Details);
  }
  void Clear() {
    m_names.clear();
    m_items.clear();
    m_details.clear();
  }

  /// Makes room for one more entry with a name of up to kLongestName bytes (and its details),
  /// so that the Append after it never runs short of memory.
  void MakeRoom(bool details) {
    const auto grow = [](auto& items) {
      if (items.size() == items.capacity()) items.reserve(items.empty() ? 16 : 2 * items.size());
    };
    grow(m_items);
    if (details) grow(m_details);
    if (m_names.capacity() - m_names.size() < kLongestName) {
      // Names are found by 32-bit places: a block of over 4 GB of names is a want of memory.
      if (m_names.size() > UINT32_MAX - kLongestName) throw std::bad_alloc();
      m_names.reserve(std::max(2 * m_names.capacity(), m_names.size() + kLongestName));
    }
  }
  static constexpr std::size_t kLongestName = 1024;

  /// Appends `entry`, with its details when `details`.
  void Append(const FolderEntry& entry, bool details) {
    MakeRoom(details);
    const auto begin = static_cast<std::uint32_t>(m_names.size());
    m_names.insert(m_names.end(), entry.Name.begin(), entry.Name.end());
    const auto place = details ? static_cast<std::uint32_t>(m_details.size()) : kNoDetails;
    m_items.push_back({begin, static_cast<std::uint32_t>(entry.Name.size()), entry.Position, place,
                       entry.IsFolder, entry.IsLink, entry.Type, entry.Executable});
    if (details) m_details.push_back({entry.Size, entry.Modified, entry.HasDetails});
  }

  /// Puts the entries in `order`.
  void Sort(const EntryOrder& order) {
    const auto key = [&](const Item& item) {
      const Details* details = item.Details != kNoDetails ? &m_details[item.Details] : nullptr;
      return EntryKey{std::string_view(m_names.data() + item.NameBegin, item.NameLength),
                      item.IsFolder, details ? details->Size : 0, details ? details->Modified : 0,
                      item.Position};
    };
    std::sort(m_items.begin(), m_items.end(),
              [&](const Item& a, const Item& b) { return order(key(a), key(b)); });
  }

  /// Fills `entry` with entry `i` (its Position as the system's read delivered it).
  void Get(std::size_t i, FolderEntry& entry) const {
    const Item& item = m_items[i];
    entry.Name.assign(m_names.data() + item.NameBegin, item.NameLength);
    entry.IsFolder = item.IsFolder;
    entry.IsLink = item.IsLink;
    entry.Type = item.Type;
    entry.Executable = item.Executable;
    entry.Position = item.Position;
    if (item.Details != kNoDetails) {
      entry.HasDetails = m_details[item.Details].Known;
      entry.Size = m_details[item.Details].Size;
      entry.Modified = m_details[item.Details].Modified;
    }
  }
  /// Whether entry `i` is a folder that the walk enters: a folder, not a link to one.
  bool IsSubfolder(std::size_t i) const { return m_items[i].IsFolder && !m_items[i].IsLink; }

 private:
  static constexpr std::uint32_t kNoDetails = UINT32_MAX;
  struct Item {
    std::uint32_t NameBegin;
    std::uint32_t NameLength;
    std::uint64_t Position;
    std::uint32_t Details;  // its place in m_details, or kNoDetails
    bool IsFolder;
    bool IsLink;
    EntryType Type;
    bool Executable;
  };
  struct Details {
    std::uint64_t Size;
    std::int64_t Modified;
    bool Known;
  };

  // Not a string: one assigned an empty one keeps its room, and a block dropped by assigning
  // it EntryBlock() would go on holding its names.
  std::vector<char> m_names;
  std::vector<Item> m_items;
  std::vector<Details> m_details;
};

}  // namespace kestrune
