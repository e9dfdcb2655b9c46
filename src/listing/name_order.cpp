#include "listing/name_order.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/collation.h"

namespace kestrune {
namespace {

class SortedFolder final : public Folder {
 public:
  explicit SortedFolder(std::unique_ptr<Folder> inner) : m_inner(std::move(inner)) {
    FolderEntry entry;
    while (m_inner->Next(entry)) m_entries.push_back(std::move(entry));
    SortByName(m_entries);
  }

  FolderStatus Status() const override { return m_inner->Status(); }
  int ErrorCode() const override { return m_inner->ErrorCode(); }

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
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NameBefore(a.Name, b.Name); });
}

bool NameBefore(std::string_view a, std::string_view b) {
  return CompareNames(a, b) < 0;
}

std::unique_ptr<Folder> NameOrder::OpenStart(std::string_view path) {
  return std::make_unique<SortedFolder>(m_inner.OpenStart(path));
}

std::unique_ptr<Folder> NameOrder::OpenChild(Folder& parent, const FolderEntry& entry) {
  return std::make_unique<SortedFolder>(
      m_inner.OpenChild(static_cast<SortedFolder&>(parent).Inner(), entry));
}

}  // namespace kestrune
