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

/// Makes room in the process's table of descriptors for `count` of them, so that the table
/// never grows while threads open folders: on Linux each growth waits for every thread of the
/// process to pass a quiet point (milliseconds), holding up every other opening meanwhile.
void ReserveOpenFiles(std::size_t count);

}  // namespace kestrune
