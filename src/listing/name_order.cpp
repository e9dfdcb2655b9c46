#include "listing/name_order.h"

#include "platform/collation.h"

namespace kestrune {

bool NameBefore(std::string_view a, std::string_view b) {
  return CompareNames(a, b) < 0;
}

}  // namespace kestrune
