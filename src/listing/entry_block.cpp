#include "listing/entry_block.h"

#include <algorithm>
#include <utility>

namespace kestrune {

void EntryBlock::Clear() {
  m_names.clear();
  m_items.clear();
}

void EntryBlock::Append(const FolderEntry& entry) {
  // Whatever may run short of memory comes first: a failed append leaves the block as it was.
  if (m_items.size() == m_items.capacity())
    m_items.reserve(m_items.empty() ? 16 : 2 * m_items.size());
  const std::size_t begin = m_names.size();
  m_names += entry.Name;
  m_items.push_back({begin, entry.Position, static_cast<std::uint32_t>(entry.Name.size()),
                     entry.IsFolder, entry.IsLink});
}

void EntryBlock::Sort(const EntryOrder& order) {
  std::sort(m_items.begin(), m_items.end(),
            [&](const Item& a, const Item& b) { return order(NameOf(a), NameOf(b)); });
}

EntryBlock EntryBlock::Trimmed() const {
  EntryBlock trimmed;
  trimmed.m_names.reserve(m_names.size());
  trimmed.m_names = m_names;
  trimmed.m_items.reserve(m_items.size());
  trimmed.m_items = m_items;
  return trimmed;
}

void EntryBlock::Get(std::size_t i, FolderEntry& entry) const {
  const Item& item = m_items[i];
  entry.Name.assign(m_names, item.NameBegin, item.NameLength);
  entry.IsFolder = item.IsFolder;
  entry.IsLink = item.IsLink;
  entry.Position = item.Position;
}

void Subfolders::Get(std::size_t i, FolderEntry& entry) const {
  const std::size_t begin = i == 0 ? 0 : Places[i - 1].NameEnd;
  entry.Name.assign(Names, begin, Places[i].NameEnd - begin);
  entry.IsFolder = true;
  entry.IsLink = false;
  entry.Position = Places[i].Position;
}

void Subfolders::Collect(const EntryBlock& entries, std::uint32_t firstIndex) {
  // Counted first, so that each of the two blocks is allocated once.
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < entries.Size(); ++i) {
    if (!entries.IsSubfolder(i)) continue;
    ++count;
    bytes += entries.Name(i).size();
  }
  if (count == 0) return;
  Names.reserve(Names.size() + bytes);
  Places.reserve(Places.size() + count);
  for (std::size_t i = 0; i < entries.Size(); ++i) {
    if (!entries.IsSubfolder(i)) continue;
    Names += entries.Name(i);
    Places.push_back(
        {firstIndex + static_cast<std::uint32_t>(i), Names.size(), entries.Position(i), nullptr});
  }
}

void Subfolders::Append(const Subfolders& more) {
  if (Entered > 0) {
    const std::size_t names = Places[Entered - 1].NameEnd;
    Names.erase(0, names);
    Places.erase(Places.begin(), Places.begin() + static_cast<std::ptrdiff_t>(Entered));
    for (Place& place : Places) place.NameEnd -= names;
    Taken -= Entered;
    Entered = 0;
  }
  const std::size_t names = Names.size();
  Names += more.Names;
  for (const Place& place : more.Places) {
    Places.push_back({place.Index, names + place.NameEnd, place.Position, nullptr});
  }
}

}  // namespace kestrune
