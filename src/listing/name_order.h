// The order of `ls` in which kestrune-cli --sort=name lists each folder's entries.
#pragma once

#include <string_view>

namespace kestrune {

/// Whether the entry named `a` comes before the one named `b`: in the user's collation (the C
/// library's, by LC_COLLATE: byte order in the C locale), folders and files mixed, names that
/// collate alike in byte order.
bool NameBefore(std::string_view a, std::string_view b);

}  // namespace kestrune
