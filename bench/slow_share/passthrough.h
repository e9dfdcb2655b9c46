// A read-only passthrough of one folder through FUSE, which the simulated network share of
// the benchmarks and the file system that stops answering of the tests both serve; each
// adds what it does before a request is answered, and its own connection settings.
#pragma once

#ifndef FUSE_USE_VERSION
#define FUSE_USE_VERSION 312
#endif

#include <fuse.h>
#include <sys/types.h>

namespace kestrune::passthrough {

/// Called before a request of its kind is answered; any may be left empty. FUSE paths
/// start with "/": "/" is the folder itself.
struct Hooks {
  void (*GetAttr)(const char* path) = nullptr;  ///< also every lookup of the library's
  void (*OpenDir)(const char* path) = nullptr;
  /// `offset` is 0 for the first read of a folder, the place to go on from after it.
  void (*ReadDir)(const char* path, off_t offset) = nullptr;
};

/// The operations that show the folder open as `folderFd` (O_PATH is enough), read-only,
/// calling `hooks` first. The program sets `init` (and `destroy`) itself.
fuse_operations Operations(int folderFd, const Hooks& hooks);

}  // namespace kestrune::passthrough
