// Folders whose entries come in name order instead of the file system's.
#pragma once

#include <string_view>
#include <vector>

#include "platform/folder_source.h"

namespace kestrune {

/// The folders of `inner`, each delivering its entries in the order of `ls` in the user's
/// collation (the C library's, by LC_COLLATE: byte order in the C locale), folders and files
/// mixed, names that collate alike in byte order. A folder's entries are all read before the
/// first is delivered, so memory grows with the widest folder.
class NameOrder final : public FolderSource {
 public:
  explicit NameOrder(FolderSource& inner) : m_inner(inner) {}

  std::unique_ptr<Folder> OpenStart(std::string_view path) override;
  std::unique_ptr<Folder> OpenChild(Folder& parent, const FolderEntry& entry) override;

 private:
  FolderSource& m_inner;
};

/// Puts the entries of one folder in the order in which NameOrder delivers them.
void SortByName(std::vector<FolderEntry>& entries);
/// Whether the entry named `a` comes before the one named `b` in that order.
bool NameBefore(std::string_view a, std::string_view b);

}  // namespace kestrune
