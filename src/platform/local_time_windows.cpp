#include <time.h>

#include "platform/local_time.h"

namespace kestrune {

bool LocalTime(std::int64_t seconds, std::tm& time) {
  // The C library's calendar covers 1970 to 3000; it refuses what lies beyond.
  const __time64_t moment = seconds;
  return _localtime64_s(&time, &moment) == 0;
}

}  // namespace kestrune
