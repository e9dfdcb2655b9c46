// kestrune-cli's option parsing (the input's NUL bytes separate the arguments): it never
// crashes; a line without error names at most two operands, each one of the arguments, and
// says the same when it is written out again in its plainest form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli_options.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Same(const kestrune::CommandLine& a, const kestrune::CommandLine& b) {
  const kestrune::ControlValues& x = a.Controls;
  const kestrune::ControlValues& y = b.Controls;
  return a.ShowHelp == b.ShowHelp && a.ShowVersion == b.ShowVersion && x.StartDir == y.StartDir &&
         x.MaxLevel == y.MaxLevel && x.FilePrefix == y.FilePrefix && x.ResultFile == y.ResultFile &&
         x.FileNames == y.FileNames && x.FilesOnly == y.FilesOnly && x.DirsUpper == y.DirsUpper &&
         x.FilesLower == y.FilesLower && x.View == y.View && x.Encoding == y.Encoding &&
         x.LfLineEnds == y.LfLineEnds;
}

// The line in its plainest form: every value after "=", every operand after "--".
std::vector<std::string> WrittenOut(const kestrune::CommandLine& line) {
  const kestrune::ControlValues& c = line.Controls;
  std::vector<std::string> arguments = {"--output=" + c.ResultFile, "--prefix=" + c.FilePrefix};
  if (c.View == kestrune::ResultView::Flat) arguments.push_back("--flat");
  if (c.FilesOnly) arguments.push_back("--files-only");
  if (!c.FileNames) arguments.push_back("--no-files");
  if (c.DirsUpper) arguments.push_back("--dirs-upper");
  if (c.FilesLower) arguments.push_back("--files-lower");
  if (c.Encoding == kestrune::TextEncoding::Dos866) arguments.push_back("--dos");
  if (c.Encoding == kestrune::TextEncoding::Utf8) arguments.push_back("--utf8");
  if (c.LfLineEnds) arguments.push_back("--lf");
  if (line.ShowHelp) arguments.push_back("--help");
  if (line.ShowVersion) arguments.push_back("--version");
  arguments.push_back("--");
  if (!c.StartDir.empty()) arguments.push_back(c.StartDir);
  if (!c.MaxLevel.empty()) arguments.push_back(c.MaxLevel);
  return arguments;
}

bool IsArgument(const std::vector<std::string>& arguments, const std::string& text) {
  for (const std::string& argument : arguments) {
    if (argument == text) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(data[i]));
    }
  }
  const kestrune::CommandLine line = kestrune::ParseCommandLine(arguments);
  if (!line.Error.empty()) return 0;

  const kestrune::ControlValues& c = line.Controls;
  Require(c.StartDir.empty() || IsArgument(arguments, c.StartDir));
  Require(c.MaxLevel.empty() || (!c.StartDir.empty() && IsArgument(arguments, c.MaxLevel)));
  // A value is "-" only where it means standard output.
  Require(c.ResultFile != "-");

  const kestrune::CommandLine again = kestrune::ParseCommandLine(WrittenOut(line));
  Require(again.Error.empty() && Same(line, again));
  return 0;
}
