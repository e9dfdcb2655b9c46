// What both programs set up in their process before anything else, and the limits it sets.
#pragma once

#include <cstddef>

namespace kestrune {

/// The stack that a run needs, with room to spare: the walk takes about half a KiB for each
/// level of folders, 130 KiB down to the deepest; a sanitizer's frames are several times
/// larger.
inline constexpr std::size_t kRunStackBytes = 2 * 1024 * 1024;

/// Makes refused writes come back to the program as failed writes instead of signals that
/// end it (a reader of standard output that went away, a file-size limit reached), and
/// raises the soft limit of open files towards the hard limit, so that a walk down to the
/// deepest level never runs short of descriptors, and the soft limit of the stack towards
/// kRunStackBytes. Under a limit on the address space, has the allocator reserve no
/// more of it than fits. Call once, at the start of main, before
/// any thread is started.
void PrepareProcess();

}  // namespace kestrune
