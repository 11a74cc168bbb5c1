#pragma once
// The large state the benchmarks measure: 200 lines of the running order (half of them finished,
// each with a planned start) and a full report of 500 entries, a line loaded and running.

#include <string>

#include "engine/timer_state.h"

namespace velmora::bench {

inline constexpr double now = 1'750'000'000.25;

inline velmora::TimerState largeState() {
    velmora::TimerState s;
    for (int i = 0; i < 200; ++i) {
        velmora::Segment line;
        line.title = "Session " + std::to_string(i) + ": the future of stage management";
        line.speaker = "Speaker Number " + std::to_string(i);
        line.notes = "Lapel mic 3, clicker on the lectern, slides from the shared folder, water ready.";
        line.seconds = 600 + i;
        // Planned starts on every line make the tick read each of them: the most it ever does idle.
        line.startAt = std::to_string(8 + i / 30) + ":" + std::to_string(10 + i % 30);
        if (i < 100)
            line.actual = 600.5 + i;
        s.segments.push_back(line);
    }
    for (int i = 0; i < 500; ++i) {
        velmora::LogEntry entry;
        entry.title = "Session " + std::to_string(i % 200) + ": the future of stage management";
        entry.speaker = "Speaker Number " + std::to_string(i % 200);
        entry.planned = 600;
        entry.actual = 612.75 + i;
        entry.endedAt = now - 10000 + i;
        s.log.push_back(entry);
    }
    s.autoSchedule = true;
    s.autoNext = true;
    s.index = 150;
    s.running = true;
    s.startedAt = now - 100;
    s.message = "Five minutes left";
    s.title = "Session 150: the future of stage management";
    return s;
}

} // namespace velmora::bench
