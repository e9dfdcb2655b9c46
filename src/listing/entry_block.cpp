#include "listing/entry_block.h"

#include <algorithm>
#include <new>

namespace kestrune {

void EntryBlock::MakeRoom(bool details) {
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

void EntryBlock::Append(const FolderEntry& entry, bool details) {
  MakeRoom(details);
  const auto begin = static_cast<std::uint32_t>(m_names.size());
  m_names.insert(m_names.end(), entry.Name.begin(), entry.Name.end());
  const auto place = details ? static_cast<std::uint32_t>(m_details.size()) : kNoDetails;
  m_items.push_back({begin, static_cast<std::uint32_t>(entry.Name.size()), entry.Position, place,
                     entry.IsFolder, entry.IsLink, entry.Type, entry.Executable});
  if (details) m_details.push_back({entry.Size, entry.Modified, entry.HasDetails});
}

EntryKey EntryBlock::KeyOf(const Item& item) const {
  EntryKey key{std::string_view(m_names.data() + item.NameBegin, item.NameLength), item.IsFolder, 0,
               0, item.Position};
  if (item.Details != kNoDetails) {
    key.Size = m_details[item.Details].Size;
    key.Modified = m_details[item.Details].Modified;
  }
  return key;
}

void EntryBlock::Sort(const EntryOrder& order) {
  std::sort(m_items.begin(), m_items.end(),
            [&](const Item& a, const Item& b) { return order(KeyOf(a), KeyOf(b)); });
}

void EntryBlock::Get(std::size_t i, FolderEntry& entry) const {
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

}  // namespace kestrune
