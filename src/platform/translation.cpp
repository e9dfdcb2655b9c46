#include "platform/translation.h"

namespace kestrune {

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  const std::string_view* value = values.begin();
  for (;;) {
    const std::size_t mark = pattern.find("%s");
    if (mark == std::string_view::npos || value == values.end()) break;
    text += pattern.substr(0, mark);
    text += *value++;
    pattern.remove_prefix(mark + 2);
  }
  text += pattern;
  return text;
}

}  // namespace kestrune
