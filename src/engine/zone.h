#pragma once
// The time zone that times of day are read in: either a zone of the system's tz database
// ("Europe/Berlin") or a POSIX rule as TZ may give it ("CET-1CEST,M3.5.0,M10.5.0/3"). Both answer
// the same two questions: the offset in force at an instant, and how a local time maps to instants.
// A Zone made from no zone at all is UTC.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <date/date.h>

namespace date {
class time_zone;
struct sys_info;
struct local_info;
} // namespace date

namespace Posix {
class time_zone;
}

namespace velmora {

class Zone {
public:
    explicit Zone(const date::time_zone* named = nullptr)
        : m_named(named) {}

    // A zone database name, with or without a leading ':' or the zoneinfo folder, or else a POSIX
    // rule; none when it is neither.
    static std::optional<Zone> fromTZ(std::string_view tz);

    date::sys_info get_info(date::sys_seconds at) const;
    date::local_info get_info(date::local_seconds at) const;
    // The offset from UTC in force at `now` (seconds since 1970), in seconds; 0 for a time that is no number.
    std::int64_t offsetAt(double now) const;

private:
    const date::time_zone* m_named = nullptr;
    std::shared_ptr<const Posix::time_zone> m_rule;
};

// The zone of the machine: TZ when it is set and readable, else /etc/localtime, else UTC. Looked up
// once and then shared.
const Zone* currentZone();

} // namespace velmora
