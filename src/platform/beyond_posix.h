// What the POSIX files of platform/ need to know or do that POSIX has no call for: each
// system that builds them gives these in files of its own (Linux: *_linux.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestrune {

/// Whether the open descriptor `fd` is a pipe without a name (one of a shell's pipes or
/// process substitutions), not a FIFO in the file system.
bool IsPipeWithoutName(int fd);

/// Takes the exclusive lock of the open regular file `fd` without waiting: another opening of
/// the file that asks for it, in this process or another, is refused until `fd` is closed.
/// 0, or the error code (EWOULDBLOCK when another opening holds it).
int HoldExclusively(int fd);

/// Opens a new file in `folder` for reading and writing that has no name in the file system,
/// so that it is gone with the program however it ends; a descriptor, or -1 with errno set
/// where the system or the file system makes no such file.
int OpenUnnamedFile(const char* folder);

/// Whether `device`, the number of a character device, is the one that names the process's
/// own terminal, whichever it is (/dev/tty).
bool IsOwnTerminal(std::uint64_t device);

/// The number of descriptors open in the process now, as the system lists them; nothing
/// when it has no such list.
std::optional<std::size_t> ListedOpenFiles();

/// Has the C library's allocator keep few arenas, so that the threads of reading ahead share
/// what the walk frees, and reserve no more of the address space than a limit on it leaves.
/// Call before any thread is started.
void LimitAllocatorArenas();

}  // namespace kestrune
