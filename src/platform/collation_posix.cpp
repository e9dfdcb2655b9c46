#include <cstring>
#include <string>

#include "platform/collation.h"

namespace kestrune {

int CompareNames(std::string_view a, std::string_view b) {
  // strcoll, as ls compares: glibc's strxfrm keys order some names (combining marks)
  // otherwise. strcoll wants terminated strings; these buffers keep their storage.
  thread_local std::string first;
  thread_local std::string second;
  first.assign(a);
  second.assign(b);
  const int order = std::strcoll(first.c_str(), second.c_str());
  if (order != 0) return order;
  return a.compare(b);
}

}  // namespace kestrune
