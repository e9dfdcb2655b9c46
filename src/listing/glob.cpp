#include "listing/glob.h"

#include <cctype>
#include <cstdint>
#include <utility>

namespace kestrune {
namespace {

constexpr std::uint32_t kNoCharacter = 0xFFFFFFFF;

// The character at the start of `text` and its length in bytes: a byte alone unless
// `characters` and it begins a well-formed UTF-8 sequence.
std::pair<std::uint32_t, std::size_t> Decode(std::string_view text, bool characters) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (!characters || first < 0x80) return {first, 1};
  std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  if (length == 0 || length > text.size()) return {first, 1};
  std::uint32_t code = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {first, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// The lower case of a Latin or Cyrillic letter; any other character as it is.
std::uint32_t Folded(std::uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;  // А..Я
  if (c >= 0x400 && c <= 0x40F) return c + 80;  // Ѐ..Џ, Ё among them
  return c;
}

bool ClassHas(std::string_view name, std::uint32_t c) {
  const bool ascii = c < 0x80;
  const auto b = static_cast<unsigned char>(c);
  if (name == "alnum") return ascii && (std::isalnum(b) != 0);
  if (name == "alpha") return ascii && (std::isalpha(b) != 0);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return ascii && (std::iscntrl(b) != 0);
  if (name == "digit") return c >= '0' && c <= '9';
  if (name == "graph") return ascii && (std::isgraph(b) != 0);
  if (name == "lower") return c >= 'a' && c <= 'z';
  if (name == "print") return ascii && (std::isprint(b) != 0);
  if (name == "punct") return ascii && (std::ispunct(b) != 0);
  if (name == "space") return ascii && (std::isspace(b) != 0);
  if (name == "upper") return c >= 'A' && c <= 'Z';
  if (name == "xdigit") return ascii && (std::isxdigit(b) != 0);
  return false;
}

// The end of the bracket that opens at `pattern[start]`, past its "]"; 0 when it is left open.
std::size_t BracketEnd(std::string_view pattern, std::size_t start) {
  std::size_t i = start + 1;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size() && pattern[i] != ']') {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern.substr(i, 2) == "[:") {
      const std::size_t close = pattern.find(":]", i + 2);
      if (close != std::string_view::npos) i = close + 1;
    }
    ++i;
  }
  return i < pattern.size() ? i + 1 : 0;
}

class Matcher {
 public:
  Matcher(std::string_view pattern, const GlobRules& rules) : m_pattern(pattern), m_rules(rules) {}

  bool Match(std::size_t p, std::string_view text) const {
    std::size_t t = 0;
    while (p < m_pattern.size()) {
      const char c = m_pattern[p];
      if (c == '*') return Star(p, text.substr(t));
      if (t == text.size()) return false;
      const auto [have, haveLength] = Decode(text.substr(t), m_rules.Characters);
      if (c == '?') {
        if (have == '/') return false;
        ++p;
      } else if (c == '[') {
        const std::size_t end = BracketEnd(m_pattern, p);
        if (have == '/' || !InBracket(p, end, have)) return false;
        p = end;
      } else {
        if (c == '\\') ++p;
        const auto [want, wantLength] = Decode(m_pattern.substr(p), m_rules.Characters);
        if (!Same(want, have)) return false;
        p += wantLength;
      }
      t += haveLength;
    }
    return t == text.size();
  }

 private:
  bool Same(std::uint32_t a, std::uint32_t b) const {
    return a == b || (m_rules.IgnoreCase && Folded(a) == Folded(b));
  }

  // A "*" or "**" at `p`, against the rest of the text.
  bool Star(std::size_t p, std::string_view text) const {
    const std::size_t begin = p;
    while (p < m_pattern.size() && m_pattern[p] == '*') ++p;
    const bool atStart = begin == 0 || m_pattern[begin - 1] == '/';
    const bool atEnd = p == m_pattern.size() || m_pattern[p] == '/';
    if (p - begin >= 2 && atStart && atEnd) {
      if (p == m_pattern.size()) return true;
      // "**/": no folder, or any number of them.
      const std::size_t rest = p + 1;
      if (Match(rest, text)) return true;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && Match(rest, text.substr(i + 1))) return true;
      }
      return false;
    }
    if (p == m_pattern.size()) return text.find('/') == std::string_view::npos;
    for (std::size_t i = 0;; ++i) {
      if (Match(p, text.substr(i))) return true;
      if (i == text.size() || text[i] == '/') return false;
    }
  }

  bool InBracket(std::size_t start, std::size_t end, std::uint32_t have) const {
    std::size_t i = start + 1;
    const bool negated = m_pattern[i] == '!' || m_pattern[i] == '^';
    if (negated) ++i;
    bool found = false;
    bool first = true;
    while (i < end - 1 && (first || m_pattern[i] != ']')) {
      first = false;
      if (m_pattern.substr(i, 2) == "[:") {
        const std::size_t close = m_pattern.find(":]", i + 2);
        if (close != std::string_view::npos && close < end) {
          const std::string_view name = m_pattern.substr(i + 2, close - i - 2);
          found = found || ClassHas(name, have) ||
                  (m_rules.IgnoreCase && (name == "upper" || name == "lower") &&
                   ClassHas("alpha", have));
          i = close + 2;
          continue;
        }
      }
      if (m_pattern[i] == '\\') ++i;
      const auto [low, lowLength] = Decode(m_pattern.substr(i), m_rules.Characters);
      i += lowLength;
      std::uint32_t high = low;
      if (i + 1 < end - 1 && m_pattern[i] == '-' && m_pattern[i + 1] != ']') {
        ++i;
        if (m_pattern[i] == '\\') ++i;
        const auto [upper, upperLength] = Decode(m_pattern.substr(i), m_rules.Characters);
        high = upper;
        i += upperLength;
      }
      found = found || (have >= low && have <= high) ||
              (m_rules.IgnoreCase && Folded(have) >= Folded(low) && Folded(have) <= Folded(high));
    }
    return found != negated;
  }

  std::string_view m_pattern;
  const GlobRules& m_rules;
};

bool IsSpecial(char c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
}

}  // namespace

Glob::Glob(std::string pattern, GlobRules rules) : m_pattern(std::move(pattern)), m_rules(rules) {
  if (m_rules.IgnoreCase) return;
  const std::string_view rest =
      std::string_view(m_pattern).substr(!m_pattern.empty() && m_pattern[0] == '*' ? 1 : 0);
  for (const char c : rest) {
    if (IsSpecial(c)) return;
  }
  // A "/" in a "*" pattern would need the text's slashes looked at: left general.
  if (rest.size() != m_pattern.size() && rest.find('/') != std::string_view::npos) return;
  m_kind = rest.size() == m_pattern.size() ? Kind::Literal : Kind::Suffix;
  m_fixed = rest;
}

std::optional<Glob> Glob::Parse(std::string_view pattern, GlobRules rules) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (++i == pattern.size()) return std::nullopt;
    } else if (pattern[i] == '[') {
      const std::size_t end = BracketEnd(pattern, i);
      if (end == 0) return std::nullopt;
      i = end - 1;
    }
  }
  return Glob(std::string(pattern), rules);
}

bool Glob::Matches(std::string_view text) const {
  switch (m_kind) {
    case Kind::Literal:
      return text == m_fixed;
    case Kind::Suffix:
      return text.size() >= m_fixed.size() && text.ends_with(m_fixed) &&
             text.substr(0, text.size() - m_fixed.size()).find('/') == std::string_view::npos;
    case Kind::General:
      break;
  }
  return Matcher(m_pattern, m_rules).Match(0, text);
}

}  // namespace kestrune
