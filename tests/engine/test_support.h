#pragma once
// Small builders shared by the engine tests.

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <date/tz.h>

#include "engine/timer_json.h"
#include "engine/timer_state.h"

namespace velmora::test {

inline Segment line(std::string title, std::int64_t seconds, std::string speaker = {},
                    std::string startAt = {}) {
    Segment s;
    s.title = std::move(title);
    s.seconds = seconds;
    s.speaker = std::move(speaker);
    s.startAt = std::move(startAt);
    return s;
}

inline TimerState withLines(std::vector<std::string> titles, std::int64_t seconds = 300) {
    TimerState s;
    for (auto& t : titles)
        s.segments.push_back(line(t, seconds));
    return s;
}

inline std::vector<std::string> titles(const TimerState& s) {
    std::vector<std::string> out;
    for (auto& seg : s.segments)
        out.push_back(seg.title);
    return out;
}

// A zone of the tz database by name, kept for the whole run.
inline const Zone* zone(const char* name) {
    static std::map<std::string, std::unique_ptr<Zone>> zones;
    auto& found = zones[name];
    if (!found)
        found = std::make_unique<Zone>(date::locate_zone(name));
    return found.get();
}

// Seconds since 1970 of a civil time in a zone, e.g. at("Europe/Berlin", 2025, 3, 30, 14, 5, 30).
inline double at(const char* zoneName, int y, unsigned mo, unsigned d, int h, int mi, double s = 0) {
    using namespace std::chrono;
    auto local = date::local_days{date::year{y} / date::month{mo} / date::day{d}} + hours{h} + minutes{mi};
    auto sys = date::locate_zone(zoneName)->to_sys(local, date::choose::earliest);
    return double(sys.time_since_epoch().count()) + s;
}

// A command as a browser names it, so tables of cases read like the requests they stand for.
inline Command cmd(std::string_view op) {
    return Command{opFromString(op), std::nullopt, std::nullopt};
}
inline Command cmd(std::string_view op, double value) {
    return Command{opFromString(op), value, std::nullopt};
}
inline Command cmd(std::string_view op, std::string text) {
    return Command{opFromString(op), std::nullopt, std::move(text)};
}

} // namespace velmora::test

namespace velmora {
// Readable failure messages: a state prints as its JSON form.
inline void PrintTo(const TimerState& state, std::ostream* out) {
    *out << encodeState(state).value_or("<not finite>");
}
} // namespace velmora
