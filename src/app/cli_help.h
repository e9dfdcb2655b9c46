// The lines of kestrune-cli's --help that speak of the system it runs on.
#pragma once

namespace kestrune {

/// Whole lines of --help in English (marked for translation, given to Translate where they
/// are shown), each ending in "\n" and at most 80 columns wide in every language.
struct SystemHelp {
  /// The middle of --sort's description, after its first line: how names are compared.
  const char* NameOrder;
  /// What --utf8 and --lf give, after the line on the default bytes.
  const char* PlainText;
  /// How a listing to a terminal or a console is shown.
  const char* Terminal;
  /// The marks of --classify, after "  -F, --classify     a mark after the name:".
  const char* ClassifyMarks;
  /// What --du costs where it can't write in place, the end of its description: the
  /// listing held back in a temporary file, and where that file is made.
  const char* TotalsHeldBack;
  /// Exit status 130: how Ctrl+C (and what counts as Ctrl+C) ends the program.
  const char* Interrupted;
  /// Exit status 141.
  const char* ReaderGone;
  /// The lines of --color.
  const char* Color;
  /// The options of entry selection that differ per system: --no-hidden,
  /// --one-file-system, --follow.
  const char* Selection;
};

/// The texts of the system this program was built for.
extern const SystemHelp kSystemHelp;

}  // namespace kestrune
