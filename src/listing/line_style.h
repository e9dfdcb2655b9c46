// The connectors that draw the tree view, in each style the command line offers.
#pragma once

#include <optional>
#include <string>

#include "listing/listing_options.h"

namespace kestrune {

/// The four pieces of a tree line, each in the listing's character set.
struct TreePieces {
  /// A column whose entry has a further entry after it, and one whose entry has none.
  std::string Column;
  std::string BlankColumn;
  /// In front of an entry that has a further entry after it, and of the last one.
  std::string Branch;
  std::string LastBranch;
};

/// The pieces of `style` in `encoding`; nothing when the encoding can't hold its characters
/// (the box-drawing characters of Unicode are in UTF-8 and in code page 866, not in 1251).
std::optional<TreePieces> PiecesOf(LineStyle style, TextEncoding encoding);

}  // namespace kestrune
