#pragma once
// Helpers shared by the running-order CSV tests: a line of the running order without its id, so
// read lines can be compared with expected ones.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/timer_state.h"

namespace velmora::testing {

struct Line {
    std::string title;
    std::int64_t seconds = 0;
    std::string speaker{};
    std::string notes{};
    std::string startAt{};

    friend bool operator==(const Line&, const Line&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Line& line) {
        return out << "{title \"" << line.title << "\", " << line.seconds << " s, speaker \"" << line.speaker
                   << "\", notes \"" << line.notes << "\", start \"" << line.startAt << "\"}";
    }
};

inline std::vector<Line> linesOf(const std::vector<Segment>& segments) {
    std::vector<Line> lines;
    for (const Segment& segment : segments) {
        lines.push_back({segment.title, segment.seconds, segment.speaker, segment.notes, segment.startAt});
    }
    return lines;
}

inline Segment segmentOf(const Line& line) {
    Segment segment;
    segment.title = line.title;
    segment.seconds = line.seconds;
    segment.speaker = line.speaker;
    segment.notes = line.notes;
    segment.startAt = line.startAt;
    return segment;
}

} // namespace velmora::testing
