#pragma once
// Times of day ("9:30", "14:05") and the calendar they are read in. Instants are seconds since
// 1970-01-01 UTC as doubles; a time of day becomes an instant on the local calendar day of a zone.
// Local times skipped when clocks go forward take the next existing instant; repeated ones the first.

#include <optional>
#include <string_view>

#include "zone.h"

namespace velmora {

struct HourMinute {
    int hour = 0;
    int minute = 0;
    friend bool operator==(const HourMinute&, const HourMinute&) = default;
};

// Reads "h:mm": split at colons (empty pieces dropped), keep the pieces that are whole decimal
// numbers, and require exactly two, 0-23 and 0-59.
std::optional<HourMinute> readTimeOfDay(std::string_view text);

// The instant of `time` on the calendar day of `zone` that contains `now`.
std::optional<double> instantOnDay(HourMinute time, double now, const Zone* zone);

// Resolves many times of day against the one local day that contains `now`; cheap per call
// when the zone's offset does not change during that day.
class LocalDay {
public:
    LocalDay(double now, const Zone* zone);
    std::optional<double> at(HourMinute time, int dayOffset = 0) const;

private:
    const Zone* m_zone;
    long long m_dayStart = 0;    // local midnight, seconds since the local epoch
    long long m_fixedOffset = 0; // valid when m_constant
    bool m_constant = false;
};

} // namespace velmora
