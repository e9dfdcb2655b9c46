// The colours of names, by their kind and their extension, as ls gives them (LS_COLORS).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune {

/// What a name's colour depends on.
enum class ColoredKind { Folder, Link, Executable, File };

/// The colours of LS_COLORS: a colour a kind ("di", "ln", "ex", "fi") and one a file name
/// ending ("*.tar"), each a list of SGR parameters ("01;34").
class NameColors {
 public:
  /// Reads `lsColors` in the form of LS_COLORS; an empty text gives dircolors' defaults.
  explicit NameColors(std::string_view lsColors);

  /// The SGR parameters of a name of `kind`; empty for none. An executable's colour goes
  /// before its ending's, which goes before that of any file, as with ls.
  std::string_view For(ColoredKind kind, std::string_view name) const;

  /// Appends the sequence that starts `colour` to `out`, and the one that ends it.
  static void Start(std::string& out, std::string_view colour);
  static void End(std::string& out);

 private:
  std::string m_folder;
  std::string m_link;
  std::string m_executable;
  std::string m_file;
  /// Name endings and their colours, as LS_COLORS lists them.
  std::vector<std::pair<std::string, std::string>> m_endings;
};

}  // namespace kestrune
