#include <cstring>
#include <string>

#include "platform/collation.h"

namespace kestrune {
namespace {

// A name as strcoll wants it, terminated: on the stack when it is as short as a file name
// may be, else on the heap. (Kept buffers would have to be thread_local objects, whose
// destructors the C library registers per thread and aborts when it can't.)
class Terminated {
 public:
  explicit Terminated(std::string_view name) {
    if (name.size() < sizeof m_short) {
      // An empty view may have no data at all.
      if (!name.empty()) std::memcpy(m_short, name.data(), name.size());
      m_short[name.size()] = '\0';
    } else {
      m_long.assign(name);
    }
  }
  const char* Text() const { return m_long.empty() ? m_short : m_long.c_str(); }

 private:
  char m_short[256];
  std::string m_long;
};

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
  // strcoll, as ls compares: glibc's strxfrm keys order some names (combining marks)
  // otherwise.
  const int order = std::strcoll(Terminated(a).Text(), Terminated(b).Text());
  if (order != 0) return order;
  return a.compare(b);
}

}  // namespace kestrune
