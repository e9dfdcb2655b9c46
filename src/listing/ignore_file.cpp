/*
 * Compiles the lines of an ignore file into patterns and judges entries by them, and reads one
 * setting out of a configuration text. ParseIgnoreFile cuts its text into lines and keeps, in file
 * order, what ParseLine accepts; Judge relies on that order, since a later pattern overrules an
 * earlier one. ExcludesFileSetting stands apart: it goes through a configuration text line by
 * line, remembering the current section.
 */
#include "listing/ignore_file.h"

#include <cctype>
#include <optional>

namespace kestrune {
namespace {

// `line` without its trailing spaces, but for one that a "\" keeps.
std::string_view WithoutTrailingSpaces(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') {
    // Backslashes before the space: an odd number of them escapes it.
    std::size_t slashes = 0;
    while (slashes + 1 < end && line[end - 2 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 1) break;
    --end;
  }
  return line.substr(0, end);
}

std::optional<IgnorePattern> ParseLine(std::string_view line, bool ignoreCase) {
  // The CR goes first, or it would hide the trailing spaces of a CR LF line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return std::nullopt;
  line = WithoutTrailingSpaces(line);
  bool negated = false;
  if (!line.empty() && line[0] == '!') {
    negated = true;
    line.remove_prefix(1);
  }
  bool foldersOnly = false;
  if (!line.empty() && line.back() == '/') {
    foldersOnly = true;
    line.remove_suffix(1);
  }
  if (line.empty()) return std::nullopt;
  // Looked up after the closing "/" is gone but before the leading one is: "build/" still matches
  // by name at any depth, while "/build" is compared with the path and so is tied to the file's
  // own folder.
  const bool nameOnly = line.find('/') == std::string_view::npos;
  if (line[0] == '/') line.remove_prefix(1);
  std::optional<Glob> glob = Glob::Parse(line, {.IgnoreCase = ignoreCase, .Characters = false});
  // git's matcher gives up on a malformed pattern: it matches nothing.
  if (!glob) return std::nullopt;
  return IgnorePattern{std::move(*glob), negated, foldersOnly, nameOnly};
}

}  // namespace

std::vector<IgnorePattern> ParseIgnoreFile(std::string_view text, bool ignoreCase) {
  // A UTF-8 byte order mark would otherwise become part of the first pattern.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<IgnorePattern> patterns;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (std::optional<IgnorePattern> pattern = ParseLine(line, ignoreCase)) {
      patterns.push_back(std::move(*pattern));
    }
  }
  return patterns;
}

IgnoreVerdict Judge(const std::vector<IgnorePattern>& patterns, std::string_view path,
                    std::string_view name, bool isFolder) {
  // Going backwards, the first hit is the last match: with "*.log" and then "!keep.log", keep.log
  // is Kept, and a.log falls through to Ignored.
  for (auto p = patterns.rbegin(); p != patterns.rend(); ++p) {
    if (p->FoldersOnly && !isFolder) continue;
    if (p->Pattern.Matches(p->NameOnly ? name : path)) {
      return p->Negated ? IgnoreVerdict::Kept : IgnoreVerdict::Ignored;
    }
  }
  return IgnoreVerdict::None;
}

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// A value of a configuration line: quotes taken away, escapes read, a comment cut off.
std::string ConfigValue(std::string_view text) {
  std::string value;
  bool quoted = false;
  std::size_t keep = 0;  // the value's length up to its last character not a blank
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == '#' || c == ';')) break;
    if (c == '\\' && i + 1 < text.size()) {
      // Stepping past the escaped character keeps \" from toggling the quotes and \# from starting
      // a comment.
      const char e = text[++i];
      value += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'b' ? '\b' : e;
      keep = value.size();
      continue;
    }
    value += c;
    if (quoted || (c != ' ' && c != '\t')) keep = value.size();
  }
  value.resize(keep);
  return std::string(Trimmed(value));
}

}  // namespace

std::string ExcludesFileSetting(std::string_view config, const std::string& home) {
  std::string section;
  std::string found;
  while (!config.empty()) {
    const std::size_t end = config.find('\n');
    std::string_view line = Trimmed(config.substr(0, end));
    config = end == std::string_view::npos ? std::string_view() : config.substr(end + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const std::size_t close = line.find(']');
      // A heading without "]" leaves the section empty, so the settings below it are passed over
      // until the next heading.
      section = Lower(Trimmed(line.substr(1, close == std::string_view::npos ? 0 : close - 1)));
      line = close == std::string_view::npos ? std::string_view() : Trimmed(line.substr(close + 1));
      if (line.empty()) continue;
    }
    if (section != "core") continue;
    const std::size_t equals = line.find('=');
    if (Lower(Trimmed(line.substr(0, equals))) != "excludesfile") continue;
    // A later setting replaces an earlier one, and a key without "=" clears it.
    found = equals == std::string_view::npos ? std::string() : ConfigValue(line.substr(equals + 1));
  }
  // Only the "~" is dropped: "~/x" with the home "/h" gives "/h/x".
  if (found.starts_with("~/")) found = home + found.substr(1);
  return found;
}

}  // namespace kestrune
