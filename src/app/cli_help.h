// The lines of kestrune-cli's --help that speak of the system it runs on.
#pragma once

namespace kestrune {

/// Whole lines of --help, each ending in "\n" and at most 80 columns wide.
struct SystemHelp {
  /// The end of --sort's description, after "name - по именам": how names are compared.
  const char* NameOrder;
  /// What --utf8 and --lf give, after the line on the default bytes.
  const char* PlainText;
  /// How a listing to a terminal or a console is shown.
  const char* Terminal;
  /// Exit status 141.
  const char* ReaderGone;
  /// The description of --color, after its name.
  const char* Color;
};

/// The texts of the system this program was built for.
extern const SystemHelp kSystemHelp;

}  // namespace kestrune
