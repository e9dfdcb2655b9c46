// The orders in which kestrune-cli --sort lists each folder's entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "listing/listing_options.h"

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

/// Whether the entry named `a` comes before the one named `b`: in the user's collation (the C
/// library's, by LC_COLLATE: byte order in the C locale), folders and files mixed, names that
/// collate alike in byte order.
bool NameBefore(std::string_view a, std::string_view b);

/// Compares names as versions: runs of digits by their value ("file2" before "file10"), the
/// rest byte by byte; names of the same value by their bytes. Below 0, 0 or above 0.
int CompareVersions(std::string_view a, std::string_view b);

/// What follows the last "." of a name; empty when it has none.
std::string_view ExtensionOf(std::string_view name);

/// The order that `sort` asks for, ties broken so that it is the same on every machine (the
/// system's order alone under SortKey::None); empty when it keeps the system's order.
EntryOrder OrderOf(const SortOrder& sort);

}  // namespace kestrune
