#pragma once
// The whole stage timer as one plain value: the clock (running, startedAt, banked), what the
// speaker's display shows, the running order and the timing report. It is copied, changed and
// stored back as a whole; `apply` and `tick` are the only ways its clock moves. Nothing here reads
// a clock or does I/O: every operation that depends on time takes the instant `now` (seconds since
// 1970-01-01 UTC). Invariants: `index` is -1 or a valid position in `segments`; `log` holds at most
// the newest 500 entries.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "shared_list.h"
#include "time_of_day.h"
#include "uuid.h"

namespace velmora {

// Ordered from least to most urgent.
enum class Phase { normal, warn, danger, over };

std::string_view toString(Phase phase);
std::optional<Phase> phaseFromString(std::string_view text);

// One line of the running order.
struct Segment {
    Uuid id = Uuid::random();
    std::string title;
    std::int64_t seconds = 0; // planned length
    std::string speaker;
    std::string notes;
    std::string startAt;          // planned start "h:mm", empty for none
    std::optional<double> actual; // seconds used when last finished

    friend bool operator==(const Segment&, const Segment&) = default;
};

// One row of the timing report, written when a line is finished.
struct LogEntry {
    Uuid id = Uuid::random();
    std::string title;
    std::string speaker;
    double planned = 0;
    double actual = 0;
    double endedAt = 0;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// The planned starts that have fired, kept by the caller of `tick` between ticks (not in the
// state): each line is started by its planned time once, and lines planned for the same minute
// as the one started are not started by it at all. Entries older than their minute are dropped.
struct PlannedStarts {
    struct Fired {
        Uuid line;
        double plannedAt = 0;
        friend bool operator==(const Fired&, const Fired&) = default;
    };
    std::vector<Fired> fired;

    bool has(const Uuid& line, double plannedAt) const;
};

struct TimerState {
    TimerMode mode = TimerMode::down;
    double duration = 600;
    bool running = false;
    double startedAt = 0;
    double banked = 0;
    double warnAt = 120;
    double dangerAt = 30;
    std::string title;
    std::string message;
    bool flash = false;
    SharedList<Segment> segments;
    std::int64_t index = -1;
    bool autoNext = false;
    std::int64_t rev = 0;
    bool blackout = false;
    std::string msgColor;
    double targetAt = 0;
    bool showSeconds = true;
    bool showClock = false;
    bool showNext = true;
    bool showSchedule = true;
    bool chime = true;
    bool autoSchedule = false;
    std::string speaker;
    SharedList<LogEntry> log;

    friend bool operator==(const TimerState&, const TimerState&) = default;

    // Clock arithmetic.
    double used(double now) const;      // banked plus the current run, never negative
    double remaining(double now) const; // may be negative once the time is over
    double progress(double now) const;  // 0 to 1, down mode only
    Phase phase(double now) const;
    double overUnder(double now) const; // seconds behind plan (negative: ahead)
    bool hasLoadedLine() const { return index >= 0 && index < std::int64_t(segments.size()); }

    // Loads line `position` (ignored when out of range): finishes the current line first.
    void load(std::int64_t position, double now);
    // Writes the loaded line's actual time and a report entry when at least a second was used.
    void finishCurrent(double now);
    // Planned starts and the automatic next line; true when the state changed. With `memory`, a
    // planned start fires once: after it, only the operator moves that line within its minute.
    bool tick(double now, const Zone* zone = currentZone(), PlannedStarts* memory = nullptr);

    static std::optional<double> todayTime(std::string_view text, double now, const Zone* zone);
    static std::optional<double> nextTime(std::string_view text, double after, const Zone* zone);

    // Carries out one command; a command whose guard fails changes nothing, an accepted one
    // always increases `rev`.
    void apply(const Command& command, double now, const Zone* zone = currentZone());

    // Running order edits that keep `index` on the loaded line.
    void moveSegments(const std::set<std::int64_t>& from, std::int64_t to);
    void removeSegments(const std::set<std::int64_t>& at);
    std::optional<std::string> scheduleText(double now) const;

    // The big time text for the display.
    std::string text(double now, const Zone* zone = currentZone()) const;
};

} // namespace velmora
