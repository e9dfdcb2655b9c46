// The command line of kestrune-cli.
#pragma once

#include <string>
#include <vector>

#include "app/cli_line_options.h"
#include "listing/listing_run.h"

namespace kestrune {

/// What a kestrune-cli command line asks for.
struct CommandLine {
  /// The run's settings. StartDir and MaxLevel are empty when the command line leaves them
  /// to their defaults (the current folder and kDefaultMaxLevel).
  ControlValues Controls;
  /// Folders read at once (1..64, a plain decimal number).
  unsigned Jobs = kDefaultJobs;
  /// The options of what a line tells, as given (see cli_line_options.h).
  LineChoices Lines;
  bool ShowHelp = false;
  bool ShowVersion = false;
  /// Set when the command line is wrong: its first mistake, for a person. ShowHelp and
  /// ShowVersion are read from the whole line all the same.
  std::string Error;
};

/// The most folders that kestrune-cli reads at once.
inline constexpr int kMaxJobs = 64;

/// Reads the arguments after the program's name. Empty operands take no position; "-" or an
/// empty name for the result file stands for standard output.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

/// The text of --help.
std::string CliUsage();

}  // namespace kestrune
