// What the POSIX files of platform/ need to know or do that POSIX has no call for: each
// system that builds them gives these in files of its own (Linux: *_linux.cpp).
#pragma once

namespace kestrune {

/// Whether the open descriptor `fd` is a pipe without a name (one of a shell's pipes or
/// process substitutions), not a FIFO in the file system.
bool IsPipeWithoutName(int fd);

/// Takes the exclusive lock of the open regular file `fd` without waiting: another opening of
/// the file that asks for it, in this process or another, is refused until `fd` is closed.
/// 0, or the error code (EWOULDBLOCK when another opening holds it).
int HoldExclusively(int fd);

}  // namespace kestrune
