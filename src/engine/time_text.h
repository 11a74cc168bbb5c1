#pragma once
// Every text form of a time: lengths (4:05, 1:02:03), the big countdown (never 0:00 while time
// is left; over time with a leading "+"), whole minutes (5 min, 1 h 05) and the time of day in the
// user's locale. The two clock formats are built once and shared.

#include <cstdint>
#include <string>

#include "time_of_day.h"

namespace velmora::TimeText {

std::string split(std::int64_t seconds);
std::string countdown(double seconds);
std::string minutes(double seconds, bool roundUp);

// The time of day at `instant` in `zone`, in the locale's short (hours and minutes) and medium
// (with seconds) styles.
std::string shortClock(double instant, const Zone* zone = currentZone());
std::string mediumClock(double instant, const Zone* zone = currentZone());

// The locale the clock formats use: LC_ALL, then LC_TIME, then LANG, as an ICU locale name.
std::string localeName();

// Whole seconds of a double, rounded down / up, held within a range that cannot overflow;
// not a number gives 0.
std::int64_t floorSeconds(double seconds);
std::int64_t ceilSeconds(double seconds);

} // namespace velmora::TimeText
