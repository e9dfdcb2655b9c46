#include "listing/entry_block.h"

#include <algorithm>
#include <utility>

namespace kestrune {

void EntryBlock::MakeRoom(bool details) {
  const auto grow = [](auto& items) {
    if (items.size() == items.capacity()) items.reserve(items.empty() ? 16 : 2 * items.size());
  };
  grow(m_items);
  if (details) grow(m_details);
  if (m_names.capacity() - m_names.size() < kLongestName) {
    m_names.reserve(std::max(2 * m_names.capacity(), m_names.size() + kLongestName));
  }
}

void EntryBlock::Append(const FolderEntry& entry, bool details) {
  MakeRoom(details);
  const std::size_t begin = m_names.size();
  m_names += entry.Name;
  m_items.push_back({begin, entry.Position, static_cast<std::uint32_t>(entry.Name.size()),
                     entry.IsFolder, entry.IsLink, entry.Type, entry.Executable});
  if (details) m_details.push_back({entry.Size, entry.Modified, entry.HasDetails});
}

EntryKey EntryBlock::KeyOf(std::size_t i) const {
  const Item& item = m_items[i];
  EntryKey key{NameOf(item), item.IsFolder, 0, 0, item.Position};
  if (i < m_details.size()) {
    key.Size = m_details[i].Size;
    key.Modified = m_details[i].Modified;
  }
  return key;
}

void EntryBlock::Sort(const EntryOrder& order) {
  if (m_details.empty()) {
    const auto key = [&](const Item& item) {
      return EntryKey{NameOf(item), item.IsFolder, 0, 0, item.Position};
    };
    std::sort(m_items.begin(), m_items.end(),
              [&](const Item& a, const Item& b) { return order(key(a), key(b)); });
    return;
  }
  // Details travel with their items: sorted by the items' places.
  std::vector<std::size_t> places(m_items.size());
  for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
  std::sort(places.begin(), places.end(),
            [&](std::size_t a, std::size_t b) { return order(KeyOf(a), KeyOf(b)); });
  std::vector<Item> items(m_items.size());
  std::vector<Details> details(m_details.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    items[i] = m_items[places[i]];
    details[i] = m_details[places[i]];
  }
  m_items = std::move(items);
  m_details = std::move(details);
}

void EntryBlock::Get(std::size_t i, FolderEntry& entry) const {
  const Item& item = m_items[i];
  entry.Name.assign(m_names, item.NameBegin, item.NameLength);
  entry.IsFolder = item.IsFolder;
  entry.IsLink = item.IsLink;
  entry.Type = item.Type;
  entry.Executable = item.Executable;
  entry.Position = item.Position;
  if (i < m_details.size()) {
    entry.HasDetails = m_details[i].Known;
    entry.Size = m_details[i].Size;
    entry.Modified = m_details[i].Modified;
  }
}

}  // namespace kestrune
