// The descriptors a process has open and may have open, for the budget of reading ahead.
#pragma once

#include <cstddef>

namespace kestrune {

/// The number of descriptors open in the process now, those inherited from its parent
/// included; 0 where the system sets no limit on them (Windows: handles are limited only by
/// memory).
std::size_t OpenFilesInUse();

/// The number of descriptors the process may have open at once (its soft limit); the largest
/// std::size_t where the system sets no limit.
std::size_t OpenFilesLimit();

}  // namespace kestrune
