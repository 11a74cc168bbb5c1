#include "engine/line_changes.h"

#include <algorithm>

namespace velmora {

namespace {

const Segment* findLine(const std::vector<Segment>& lines, const Uuid& id) {
    auto found = std::find_if(lines.begin(), lines.end(), [&](const Segment& line) { return line.id == id; });
    return found == lines.end() ? nullptr : &*found;
}

std::ptrdiff_t rowOf(const std::vector<Segment>& lines, const Uuid& id) {
    auto found = std::find_if(lines.begin(), lines.end(), [&](const Segment& line) { return line.id == id; });
    return found == lines.end() ? -1 : found - lines.begin();
}

// Each field the change altered takes its new value, unless the current line no longer holds the
// old one: then someone else changed it since, and their value stays.
template <class T>
void carryField(T& current, const T& from, const T& to) {
    if (!(from == to) && current == from)
        current = to;
}

void carryFields(Segment& current, const Segment& from, const Segment& to) {
    carryField(current.title, from.title, to.title);
    carryField(current.seconds, from.seconds, to.seconds);
    carryField(current.speaker, from.speaker, to.speaker);
    carryField(current.notes, from.notes, to.notes);
    carryField(current.startAt, from.startAt, to.startAt);
    carryField(current.actual, from.actual, to.actual);
}

} // namespace

std::vector<Segment> carryOver(const std::vector<Segment>& current, const std::vector<Segment>& from,
                               const std::vector<Segment>& to) {
    std::vector<Segment> lines;
    lines.reserve(current.size() + to.size());
    // Lines the change took away go; lines it changed take its changes.
    for (const Segment& line : current) {
        const Segment* before = findLine(from, line.id);
        const Segment* after = findLine(to, line.id);
        if (before && !after)
            continue;
        Segment kept = line;
        if (before && after)
            carryFields(kept, *before, *after);
        lines.push_back(std::move(kept));
    }

    // Lines the change moved take the order it gave them, in the rows they hold now; a change that
    // moved nothing leaves the order as others have made it.
    std::vector<Uuid> common;
    for (const Segment& line : to)
        if (findLine(from, line.id) && findLine(lines, line.id))
            common.push_back(line.id);
    std::vector<Uuid> commonBefore;
    for (const Segment& line : from)
        if (std::find(common.begin(), common.end(), line.id) != common.end())
            commonBefore.push_back(line.id);
    if (commonBefore == common)
        common.clear();
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (std::find(common.begin(), common.end(), lines[i].id) != common.end())
            rows.push_back(i);
    std::vector<Segment> reordered;
    for (const Uuid& id : common)
        reordered.push_back(*findLine(lines, id));
    for (std::size_t i = 0; i < rows.size(); ++i)
        lines[rows[i]] = reordered[i];

    // Lines the change brought come back after the line that came before them in its result.
    for (std::size_t i = 0; i < to.size(); ++i) {
        const Segment& line = to[i];
        if (findLine(from, line.id) || findLine(lines, line.id))
            continue;
        std::size_t at = 0;
        for (std::size_t j = i; j-- > 0;) {
            const std::ptrdiff_t row = rowOf(lines, to[j].id);
            if (row >= 0) {
                at = std::size_t(row) + 1;
                break;
            }
        }
        lines.insert(lines.begin() + std::ptrdiff_t(at), line);
    }
    return lines;
}

} // namespace velmora
