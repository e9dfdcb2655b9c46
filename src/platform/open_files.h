// How many files this process may hold open.
#pragma once

#include <cstddef>

namespace kestrune {

/// The number of descriptors the process may have open at once (its soft limit).
std::size_t OpenFilesLimit();

}  // namespace kestrune
