// The calendar time of a moment in the user's time zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace kestrune {

/// Fills `time` with the local calendar time of `seconds` since 1970 (UTC); false when the
/// system can't tell it (a moment too far off for its calendar).
bool LocalTime(std::int64_t seconds, std::tm& time);

}  // namespace kestrune
