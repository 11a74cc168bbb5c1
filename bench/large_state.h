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

// An ordinary show: 24 lines with speakers, notes (some with quotes, line breaks and accents) and
// planned starts, the first 12 finished and in the report, the 13th loaded and running.
inline velmora::TimerState showState() {
    velmora::TimerState s;
    for (int i = 0; i < 24; ++i) {
        velmora::Segment line;
        line.title = "Panel " + std::to_string(i + 1) + ": \"What comes next\" for café culture";
        line.speaker = "María González & guests";
        line.notes = "Two handhelds, lectern mic off.\nSlides: deck " + std::to_string(i + 1) +
                     " (16:9), clicker from stage left. Walk-in music until the cue.";
        line.seconds = 300 + 60 * (i % 7);
        line.startAt = std::to_string(9 + i / 4) + ":" + std::to_string(10 + (i % 4) * 12);
        if (i < 12)
            line.actual = line.seconds + 17.25 - i;
        s.segments.push_back(line);
    }
    for (int i = 0; i < 12; ++i) {
        velmora::LogEntry entry;
        entry.title = s.segments[std::size_t(i)].title;
        entry.speaker = s.segments[std::size_t(i)].speaker;
        entry.planned = double(s.segments[std::size_t(i)].seconds);
        entry.actual = *s.segments[std::size_t(i)].actual;
        entry.endedAt = now - 3600 + 300 * i + 0.5;
        s.log.push_back(entry);
    }
    s.index = 12;
    s.running = true;
    s.startedAt = now - 95.75;
    s.duration = double(s.segments[12].seconds);
    s.autoSchedule = true;
    s.title = s.segments[12].title;
    s.message = "Wrap up in two minutes";
    s.msgColor = "#ffcc00";
    s.rev = 4211;
    return s;
}

} // namespace velmora::bench
