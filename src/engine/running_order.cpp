// Reordering and deleting lines of the running order while the loaded line stays loaded, and the
// ahead/behind text.
#include "timer_state.h"

#include <algorithm>
#include <cmath>

#include "time_text.h"

namespace velmora {

void TimerState::moveSegments(const std::set<std::int64_t>& from, std::int64_t to) {
    const auto count = std::int64_t(segments.size());
    std::optional<Uuid> loaded;
    if (hasLoadedLine())
        loaded = segments[std::size_t(index)].id;

    // Positions outside the list name no line and are left out.
    std::vector<Segment> taken;
    std::vector<Segment> rest;
    std::int64_t below = 0;
    auto& lines = segments.edit();
    for (std::int64_t i = 0; i < count; ++i) {
        auto& line = lines[std::size_t(i)];
        if (from.contains(i)) {
            taken.push_back(std::move(line));
            if (i < to)
                ++below;
        } else {
            rest.push_back(std::move(line));
        }
    }
    std::int64_t at = std::clamp<std::int64_t>(to - below, 0, std::int64_t(rest.size()));
    rest.insert(rest.begin() + at, std::make_move_iterator(taken.begin()),
                std::make_move_iterator(taken.end()));
    segments = std::move(rest);

    if (loaded) {
        auto found = std::find_if(segments.begin(), segments.end(),
                                  [&](const Segment& line) { return line.id == *loaded; });
        index = found == segments.end() ? -1 : std::int64_t(found - segments.begin());
    }
}

void TimerState::removeSegments(const std::set<std::int64_t>& at) {
    for (auto it = at.rbegin(); it != at.rend(); ++it) {
        std::int64_t position = *it;
        if (position < 0 || position >= std::int64_t(segments.size()))
            continue;
        auto& lines = segments.edit();
        lines.erase(lines.begin() + position);
        // The clock, length and mode stay: a running countdown keeps running, no longer tied to a line.
        if (position == index) {
            index = -1;
            title.clear();
            speaker.clear();
        } else if (position < index) {
            --index;
        }
    }
}

std::optional<std::string> TimerState::scheduleText(double now) const {
    bool anyFinished = std::any_of(segments.begin(), segments.end(),
                                   [](const Segment& line) { return line.actual.has_value(); });
    if (!anyFinished && !(index >= 0 && remaining(now) < 0))
        return std::nullopt;
    double d = overUnder(now);
    if (std::abs(d) < 5)
        return std::string("On time");
    if (d > 0)
        return TimeText::split(TimeText::floorSeconds(d)) + " behind";
    return TimeText::split(TimeText::floorSeconds(-d)) + " ahead";
}

} // namespace velmora
