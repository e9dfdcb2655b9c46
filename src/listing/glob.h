// Patterns of names and paths: "*", "?", "[...]", "[!...]", "\" before a character taken as
// it is, and "**" for any number of folders in a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

/// How a pattern reads its text.
struct GlobRules {
  /// Letters match regardless of case (Latin and Cyrillic).
  bool IgnoreCase = false;
  /// "?" and a bracket match one UTF-8 character; else one byte, as git matches.
  bool Characters = true;
};

/// A compiled pattern. "*" and "?" never match "/"; "**" between slashes (or at either end)
/// matches any number of folders; elsewhere it is "*".
class Glob {
 public:
  /// Nothing when `pattern` is malformed (a bracket left open, a "\" at its end).
  static std::optional<Glob> Parse(std::string_view pattern, GlobRules rules = {});

  bool Matches(std::string_view text) const;
  const std::string& Pattern() const { return m_pattern; }

 private:
  enum class Kind { Literal, Suffix, General };
  Glob(std::string pattern, GlobRules rules);

  std::string m_pattern;
  GlobRules m_rules;
  Kind m_kind = Kind::General;
  /// The text that Literal and Suffix compare ("*.o" gives ".o").
  std::string m_fixed;
};

}  // namespace kestrune
