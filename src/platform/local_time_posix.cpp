/*
 * Converts through localtime_r, first refusing seconds that a narrower time_t cannot hold, as the
 * cast would change the moment.
 */
#include <time.h>

#include <limits>

#include "platform/local_time.h"

namespace kestrune {

bool LocalTime(std::int64_t seconds, std::tm& time) {
  if (seconds < std::numeric_limits<time_t>::min() ||
      seconds > std::numeric_limits<time_t>::max()) {
    return false;
  }
  const time_t moment = static_cast<time_t>(seconds);
  return localtime_r(&moment, &time) != nullptr;
}

}  // namespace kestrune
