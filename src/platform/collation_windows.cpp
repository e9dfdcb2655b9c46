#include <windows.h>

#include "platform/collation.h"
#include "platform/wide_path_windows.h"

namespace kestrune {

int CompareNames(std::string_view a, std::string_view b) {
  // The user's order, as Explorer's "sort by name" without its numbers rule.
  const std::wstring first = WideText(a);
  const std::wstring second = WideText(b);
  const int order =
      CompareStringEx(LOCALE_NAME_USER_DEFAULT, 0, first.data(), static_cast<int>(first.size()),
                      second.data(), static_cast<int>(second.size()), nullptr, nullptr, 0);
  if (order == CSTR_LESS_THAN) return -1;
  if (order == CSTR_GREATER_THAN) return 1;
  return a.compare(b);
}

}  // namespace kestrune
