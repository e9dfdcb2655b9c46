#include "listing/name_order.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

// The key under which the C library's collation compares a name: strxfrm's form, so that
// sorting compares plain bytes.
std::string CollationKey(const std::string& name) {
  std::string key(name.size() * 4 + 16, '\0');
  std::size_t length = std::strxfrm(key.data(), name.c_str(), key.size());
  if (length >= key.size()) {
    key.resize(length + 1);
    length = std::strxfrm(key.data(), name.c_str(), key.size());
  }
  key.resize(length);
  return key;
}

class SortedFolder final : public Folder {
 public:
  explicit SortedFolder(std::unique_ptr<Folder> inner) : m_inner(std::move(inner)) {
    FolderEntry entry;
    while (m_inner->Next(entry)) m_entries.push_back(std::move(entry));
    SortByName(m_entries);
  }

  FolderStatus Status() const override { return m_inner->Status(); }

  bool Next(FolderEntry& entry) override {
    if (m_next == m_entries.size()) return false;
    entry = std::move(m_entries[m_next++]);
    return true;
  }

  Folder& Inner() const { return *m_inner; }

 private:
  std::unique_ptr<Folder> m_inner;
  std::vector<FolderEntry> m_entries;
  std::size_t m_next = 0;
};

}  // namespace

void SortByName(std::vector<FolderEntry>& entries) {
  struct Keyed {
    std::string Key;
    FolderEntry Entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (FolderEntry& entry : entries) {
    std::string key = CollationKey(entry.Name);
    keyed.push_back({std::move(key), std::move(entry)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.Key != b.Key) return a.Key < b.Key;
    return a.Entry.Name < b.Entry.Name;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].Entry);
}

std::unique_ptr<Folder> NameOrder::OpenStart(std::string_view path) {
  return std::make_unique<SortedFolder>(m_inner.OpenStart(path));
}

std::unique_ptr<Folder> NameOrder::OpenChild(Folder& parent, const FolderEntry& entry) {
  return std::make_unique<SortedFolder>(
      m_inner.OpenChild(static_cast<SortedFolder&>(parent).Inner(), entry));
}

}  // namespace kestrune
