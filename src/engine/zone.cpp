/*
 * Resolves a time zone setting and answers offset queries from the result. Both get_info overloads
 * ask the named zone first, then the POSIX rule, and otherwise answer as UTC. offsetAt sends plain
 * seconds down the same path.
 */
#include "zone.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <date/ptz.h>
#include <date/tz.h>

namespace velmora {

namespace {

// locate_zone throws for an unknown name; null instead lets fromTZ go on to try the text as a
// POSIX rule.
const date::time_zone* lookUp(const std::string& name) {
    try {
        return date::locate_zone(name);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

std::optional<Zone> Zone::fromTZ(std::string_view tz) {
    if (tz.empty())
        return std::nullopt;
    // ":/usr/share/zoneinfo/Europe/Berlin" is looked up as "Europe/Berlin". The POSIX attempt
    // below gets the original text, not this shortened name.
    std::string name(tz.front() == ':' ? tz.substr(1) : tz);
    for (const char* prefix : {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/"})
        if (name.rfind(prefix, 0) == 0)
            name.erase(0, std::char_traits<char>::length(prefix));
    if (auto* named = lookUp(name))
        return Zone(named);
    try {
        Zone zone;
        zone.m_rule = std::make_shared<const Posix::time_zone>(std::string(tz));
        return zone;
    } catch (...) {
        return std::nullopt;
    }
}

date::sys_info Zone::get_info(date::sys_seconds at) const {
    if (m_named)
        return m_named->get_info(at);
    if (m_rule)
        return m_rule->get_info(at);
    date::sys_info utc;
    utc.begin = date::sys_days{date::year::min() / date::January / 1};
    utc.end = date::sys_days{date::year::max() / date::December / date::last};
    utc.offset = std::chrono::seconds(0);
    utc.save = std::chrono::minutes(0);
    utc.abbrev = "UTC";
    return utc;
}

date::local_info Zone::get_info(date::local_seconds at) const {
    if (m_named)
        return m_named->get_info(at);
    if (m_rule)
        return m_rule->get_info(at);
    date::local_info info;
    info.result = date::local_info::unique;
    // UTC has no skipped or repeated hours, so the local count serves unchanged as the instant.
    info.first = get_info(date::sys_seconds(at.time_since_epoch()));
    return info;
}

const Zone* currentZone() {
    static const Zone zone = [] {
        if (const char* tz = std::getenv("TZ"))
            if (auto fromTZ = Zone::fromTZ(tz))
                return *fromTZ;
        try {
            return Zone(date::current_zone());
        } catch (...) {
            // Should this lookup fail as well, the null pointer still makes a Zone that answers as
            // UTC.
            return Zone(lookUp("Etc/UTC"));
        }
    }();
    return &zone;
}

std::int64_t Zone::offsetAt(double now) const {
    // Keeps NaN, infinities and huge values away from the integer cast. Below, floor rounds
    // towards the past, so -0.5 becomes second -1, not 0.
    if (!std::isfinite(now) || std::abs(now) > 1e12)
        return 0;
    const auto at = date::sys_seconds(std::chrono::seconds(std::int64_t(std::floor(now))));
    return get_info(at).offset.count();
}

} // namespace velmora
