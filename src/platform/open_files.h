// The descriptors a process has open, for the budget of reading ahead.
#pragma once

#include <cstddef>

namespace kestrune {

/// The number of descriptors open in the process now, those inherited from its parent
/// included; 0 where the system sets no limit on them (Windows: handles are limited only by
/// memory).
std::size_t OpenFilesInUse();

}  // namespace kestrune
