#include "listing/name_order.h"

#include <cstddef>

#include "platform/collation.h"

namespace kestrune {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the run of digits that starts at `i`.
std::size_t DigitsEnd(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// Compares two runs of digits by their value.
int CompareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Compares `a` and `b` by `key` alone; 0 when it holds them equal.
int CompareByKey(SortKey key, const EntryKey& a, const EntryKey& b) {
  switch (key) {
    case SortKey::None:
      return a.Position < b.Position ? -1 : a.Position > b.Position;
    case SortKey::Name:
      return CompareNames(a.Name, b.Name);
    case SortKey::Version:
      return CompareVersions(a.Name, b.Name);
    case SortKey::Size:
      // Largest first, as ls -S.
      if (a.Size != b.Size) return a.Size > b.Size ? -1 : 1;
      return CompareNames(a.Name, b.Name);
    case SortKey::Modified:
      // Newest first, as ls -t.
      if (a.Modified != b.Modified) return a.Modified > b.Modified ? -1 : 1;
      return CompareNames(a.Name, b.Name);
    case SortKey::Extension:
      if (const int byExtension = CompareNames(ExtensionOf(a.Name), ExtensionOf(b.Name))) {
        return byExtension;
      }
      return CompareNames(a.Name, b.Name);
  }
  return 0;
}

}  // namespace

bool NameBefore(std::string_view a, std::string_view b) {
  return CompareNames(a, b) < 0;
}

int CompareVersions(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t endA = DigitsEnd(a, i);
      const std::size_t endB = DigitsEnd(b, j);
      if (const int byValue = CompareNumbers(a.substr(i, endA - i), b.substr(j, endB - j))) {
        return byValue;
      }
      i = endA;
      j = endB;
      continue;
    }
    if (a[i] != b[j])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return Sign(a.compare(b));
}

std::string_view ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return name.substr(dot == std::string_view::npos ? name.size() : dot + 1);
}

EntryOrder OrderOf(const SortOrder& sort) {
  if (!sort.Sorts()) return {};
  return [sort](const EntryKey& a, const EntryKey& b) {
    if (a.IsFolder != b.IsFolder && sort.Groups != Grouping::Mixed) {
      return a.IsFolder == (sort.Groups == Grouping::FoldersFirst);
    }
    const int order = CompareByKey(sort.Key, a, b);
    return sort.Reverse ? order > 0 : order < 0;
  };
}

}  // namespace kestrune
