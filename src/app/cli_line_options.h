// kestrune-cli's options of what a line tells: its style, its form, escapes, NUL ends and
// colour.
#pragma once

#include <string>

#include "listing/listing_run.h"

namespace kestrune {

/// When names are coloured.
enum class ColorWhen { Auto, Always, Never };

/// The options of what a line tells as the command line gave them.
struct LineChoices {
  bool StyleGiven = false;
  bool PrefixGiven = false;
  ColorWhen Color = ColorWhen::Auto;
};

/// The lines of --help on these options, each ending in "\n".
std::string LineChoicesUsage();

/// Applies `value` of the option `name` (long, without "--": "style", "color", "escape",
/// "null", "format", "base") to `controls` and `choices`; what is wrong with it, or nothing.
std::string ApplyLineOption(const std::string& name, const std::string& value,
                            ControlValues& controls, LineChoices& choices);

/// What is wrong with these options together with the rest of the command line, or nothing.
/// `toTerminal`: the listing goes to a terminal (a console), which shows UTF-8.
std::string CheckLineChoices(const ControlValues& controls, const LineChoices& choices,
                             bool toTerminal);

/// Whether names are coloured: `choices.Color`, Auto meaning a terminal and no NO_COLOR
/// (`noColor`: it is set and not empty), and never in a form other than text.
bool ColorsNames(const ControlValues& controls, const LineChoices& choices, bool toTerminal,
                 bool noColor);

}  // namespace kestrune
