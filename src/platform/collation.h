// The order of names as the user's language sorts them.
#pragma once

#include <string_view>

namespace kestrune {

/// Compares two native names in the user's order (LC_COLLATE here; in the C locale byte
/// order), names that the order holds equal by their bytes: below 0 when `a` comes before
/// `b`, 0 when they are the same, above 0 when it comes after. Names hold no NUL byte.
int CompareNames(std::string_view a, std::string_view b);

}  // namespace kestrune
