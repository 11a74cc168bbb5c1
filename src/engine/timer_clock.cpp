// Clock arithmetic, phases, loading and finishing lines, and the automatic steps of the tick.
#include "timer_state.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 4> modeNames{"down", "up", "clock", "until"};
constexpr std::array<std::string_view, 4> phaseNames{"normal", "warn", "danger", "over"};

} // namespace

std::string_view toString(TimerMode mode) {
    return modeNames[std::size_t(mode)];
}
std::string_view toString(Phase phase) {
    return phaseNames[std::size_t(phase)];
}

std::optional<TimerMode> timerModeFromString(std::string_view text) {
    for (std::size_t i = 0; i < modeNames.size(); ++i)
        if (modeNames[i] == text)
            return TimerMode(i);
    return std::nullopt;
}

std::optional<Phase> phaseFromString(std::string_view text) {
    for (std::size_t i = 0; i < phaseNames.size(); ++i)
        if (phaseNames[i] == text)
            return Phase(i);
    return std::nullopt;
}

double TimerState::used(double now) const {
    if (!running)
        return banked;
    double run = now - startedAt;
    // A start in the future (the clock was set back) or a nonsense difference adds nothing.
    return banked + (run > 0 ? run : 0);
}

double TimerState::remaining(double now) const {
    return mode == TimerMode::until ? targetAt - now : duration - used(now);
}

double TimerState::progress(double now) const {
    if (mode != TimerMode::down || !(duration > 0))
        return 0;
    double p = used(now) / duration;
    return std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
}

Phase TimerState::phase(double now) const {
    if (mode == TimerMode::up || mode == TimerMode::clock)
        return Phase::normal;
    double r = remaining(now);
    if (std::isnan(r))
        return Phase::normal;
    // The more urgent phase owns its boundary, and last call is tested before the warning.
    if (r <= 0)
        return Phase::over;
    if (r <= dangerAt)
        return Phase::danger;
    if (r <= warnAt)
        return Phase::warn;
    return Phase::normal;
}

double TimerState::overUnder(double now) const {
    double total = 0;
    for (const auto& segment : segments)
        if (segment.actual)
            total += *segment.actual - double(segment.seconds);
    if (hasLoadedLine() && !segments[std::size_t(index)].actual && mode == TimerMode::down) {
        double r = remaining(now);
        if (r <= 0)
            total += -r;
    }
    return total;
}

void TimerState::load(std::int64_t position, double now) {
    if (position < 0 || position >= std::int64_t(segments.size()))
        return;
    finishCurrent(now);
    const Segment& line = segments[std::size_t(position)];
    index = position;
    title = line.title;
    speaker = line.speaker;
    duration = double(line.seconds);
    mode = TimerMode::down;
    running = false;
    banked = 0;
}

void TimerState::finishCurrent(double now) {
    if (mode != TimerMode::down || !hasLoadedLine())
        return;
    double run = now - startedAt;
    double total = banked + (running && run >= 0 ? run : 0);
    // A line that was loaded but not really run leaves no trace.
    if (!(total >= 1))
        return;
    Segment& line = segments.edit()[std::size_t(index)];
    line.actual = total;
    auto& report = log.edit();
    report.push_back(LogEntry{Uuid::random(), line.title, line.speaker, double(line.seconds), total, now});
    if (report.size() > limits::longestLog)
        report.erase(report.begin(), report.begin() + std::ptrdiff_t(report.size() - limits::longestLog));
}

bool PlannedStarts::has(const Uuid& line, double plannedAt) const {
    return std::find(fired.begin(), fired.end(), Fired{line, plannedAt}) != fired.end();
}

bool TimerState::tick(double now, const Zone* zone, PlannedStarts* memory) {
    if (memory)
        std::erase_if(memory->fired,
                      [now](const PlannedStarts::Fired& f) { return !(now < f.plannedAt + 60); });
    if (autoSchedule) {
        std::optional<LocalDay> day; // built on the first line that has a planned start
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& line = segments[i];
            if (std::int64_t(i) == index || line.actual || line.startAt.empty())
                continue;
            auto time = readTimeOfDay(line.startAt);
            if (!time)
                continue;
            if (!day)
                day.emplace(now, zone);
            auto t = day->at(*time);
            // Only the first minute after the planned time starts a line, so a start missed while
            // nothing ticked is not made up later.
            if (t && *t <= now && now < *t + 60) {
                if (memory && memory->has(line.id, *t))
                    continue;
                if (memory) {
                    // The others planned for the same minute are reached by Next or the automatic
                    // next line, never by swapping with this one.
                    for (const Segment& other : segments)
                        if (auto otherTime = readTimeOfDay(other.startAt))
                            if (day->at(*otherTime) == t)
                                memory->fired.push_back({other.id, *t});
                }
                load(std::int64_t(i), now);
                running = true;
                startedAt = now;
                ++rev;
                return true;
            }
        }
    }
    if (running && mode == TimerMode::down && autoNext && hasLoadedLine() && remaining(now) <= 0 &&
        index + 1 < std::int64_t(segments.size())) {
        load(index + 1, now);
        running = true;
        startedAt = now;
        ++rev;
        return true;
    }
    return false;
}

std::optional<double> TimerState::todayTime(std::string_view text, double now, const Zone* zone) {
    auto time = readTimeOfDay(text);
    if (!time)
        return std::nullopt;
    return LocalDay(now, zone).at(*time);
}

std::optional<double> TimerState::nextTime(std::string_view text, double after, const Zone* zone) {
    auto time = readTimeOfDay(text);
    if (!time)
        return std::nullopt;
    LocalDay day(after, zone);
    auto today = day.at(*time);
    if (!today)
        return std::nullopt;
    if (*today > after)
        return today;
    auto tomorrow = day.at(*time, 1);
    return tomorrow ? tomorrow : today;
}

} // namespace velmora
