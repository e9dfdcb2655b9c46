// The start folder and depth limit that a program starts with, from its arguments.
#pragma once

#include <string>
#include <vector>

#include "listing/listing_options.h"
#include "platform/command_line.h"

namespace kestrune {

/// The texts that the fields start with in both programs, where the arguments don't say.
inline constexpr const char* kDefaultResultFile = "DirTree.txt";
inline constexpr const char* kDefaultFilePrefix = ">";
inline constexpr int kDefaultMaxLevel = kDeepestLevel;

/// The program's arguments without its own name, empty ones dropped: an empty argument
/// takes no position, the next one moves up into its place.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

/// The texts that the start-folder and depth-limit fields start with.
struct StartValues {
  std::string StartDir;
  std::string MaxLevel;
};

/// Argument 1 unchanged, or the current folder; argument 2 read as an integer and shown in
/// decimal, or kDefaultMaxLevel when it is missing or not an integer. Further arguments are
/// ignored.
StartValues StartValuesFromArguments(const std::vector<std::string>& arguments);

}  // namespace kestrune
