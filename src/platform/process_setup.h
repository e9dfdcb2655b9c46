// What both programs set up in their process before anything else, and the limits it sets.
#pragma once

#include <cstddef>

namespace kestrune {

/// Makes refused writes come back to the program as failed writes instead of signals that
/// end it (a reader of standard output that went away, a file-size limit reached), and
/// raises the soft limit of open files towards the hard limit, so that a walk down to the
/// deepest level never runs short of descriptors, and the soft limit of the stack towards
/// what a run needs (kRunStackBytes). Under a limit on the address space, has
/// the allocator reserve no more of it than fits. Call once, at the start of main, before
/// any thread is started.
void PrepareProcess();

/// The number of descriptors the process may have open at once (its soft limit).
std::size_t OpenFilesLimit();

}  // namespace kestrune
