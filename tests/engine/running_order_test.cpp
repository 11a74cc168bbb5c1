/*
 * Checks how the running order is rearranged while a line is loaded, and how the schedule text is
 * worked out. The table tests build a fresh TimerState for each row. After lines are moved or
 * removed, the index must still point at the same line, or become -1 when that line is gone. The
 * schedule rows instead fill in finished times and an overrun, then compare the resulting text.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace velmora {
namespace {

using test::titles;
using test::withLines;

// Fixed time handed to the calls that need one, so results don't depend on the machine's clock.
constexpr double T = 1'750'000'000;

TEST(RunningOrder, MovesKeepTheLoadedLine) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        std::int64_t index;
        std::set<std::int64_t> from;
        // Counted in the list before the move: the lines go in front of the one that stood there.
        // Moving A of A B C D to 3 puts it before D, so it ends at index 2; for B in A B C, both 1
        // and 2 change nothing.
        std::int64_t to;
        std::vector<std::string> expected;
        std::int64_t expectedIndex;
    };
    const Row rows[] = {
        {"first to the end", {"A", "B", "C"}, 1, {0}, 3, {"B", "C", "A"}, 0},
        {"last to the top", {"A", "B", "C"}, 1, {2}, 0, {"C", "A", "B"}, 2},
        {"two apart to the end", {"A", "B", "C", "D"}, -1, {0, 2}, 4, {"B", "D", "A", "C"}, -1},
        {"loaded line itself moves", {"A", "B", "C", "D"}, 0, {0}, 3, {"B", "C", "A", "D"}, 2},
        {"onto its own place", {"A", "B", "C"}, 2, {1}, 1, {"A", "B", "C"}, 2},
        {"just after itself", {"A", "B", "C"}, 2, {1}, 2, {"A", "B", "C"}, 2},
        {"destination beyond the end", {"A", "B", "C"}, 0, {0}, 99, {"B", "C", "A"}, 2},
        {"positions outside are ignored", {"A", "B", "C"}, 0, {-1, 1, 7}, 0, {"B", "A", "C"}, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TimerState s = withLines(r.lines);
        s.index = r.index;
        s.moveSegments(r.from, r.to);
        EXPECT_EQ(titles(s), r.expected);
        EXPECT_EQ(s.index, r.expectedIndex);
    }
}

TEST(RunningOrder, MovesFindTheLoadedLineByIdentity) {
    TimerState s = withLines({"Same", "Same", "Other"});
    s.index = 1;
    Uuid loaded = s.segments[1].id;
    s.moveSegments({1}, 0);
    // Both titles read the same, so only the id can tell whether the index followed the moved line
    // or stayed on its twin.
    EXPECT_EQ(s.segments[std::size_t(s.index)].id, loaded);
    EXPECT_EQ(s.index, 0);
}

TEST(RunningOrder, RemovalsKeepTheLoadedLine) {
    struct Row {
        const char* name;
        std::set<std::int64_t> at;
        std::vector<std::string> expected;
        std::int64_t expectedIndex;
        // False when the loaded line is among those removed: the title and speaker are then
        // emptied, while the clock runs on.
        bool keepsTitle;
    };
    // Lines A B C D with C loaded.
    const Row rows[] = {
        {"two above", {0, 1}, {"C", "D"}, 0, true},
        {"below", {3}, {"A", "B", "C"}, 2, true},
        {"the loaded line", {2}, {"A", "B", "D"}, -1, false},
        {"above and the loaded line", {1, 2}, {"A", "D"}, -1, false},
        {"positions outside are skipped", {-3, 9}, {"A", "B", "C", "D"}, 2, true},
        {"second and fourth", {1, 3}, {"A", "C"}, 1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TimerState s = withLines({"A", "B", "C", "D"});
        s.load(2, T);
        s.speaker = "Ana";
        s.running = true;
        s.startedAt = T;
        s.removeSegments(r.at);
        EXPECT_EQ(titles(s), r.expected);
        EXPECT_EQ(s.index, r.expectedIndex);
        EXPECT_EQ(s.title, r.keepsTitle ? "C" : "");
        EXPECT_EQ(s.speaker, r.keepsTitle ? "Ana" : "");
        // The clock is never touched and nothing is reported.
        EXPECT_TRUE(s.running);
        EXPECT_EQ(s.duration, 300);
        EXPECT_TRUE(s.log.empty());
    }
}

TEST(RunningOrder, ScheduleText) {
    struct Row {
        const char* name;
        std::vector<std::optional<double>> actuals; // for lines of 600 s each
        std::int64_t loaded;                        // -1 for none
        double overBy;                              // seconds the loaded line is past its length
        // Unset while no line has finished and the loaded one isn't past its length. Otherwise
        // less than five seconds late reads "On time", and from five on the difference is shown.
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"nothing finished, inside the time", {std::nullopt, std::nullopt}, 0, -40, std::nullopt},
        {"nothing finished, nothing loaded", {std::nullopt, std::nullopt}, -1, 0, std::nullopt},
        {"nothing finished, exactly at zero", {std::nullopt, std::nullopt}, 0, 0, std::nullopt},
        {"nothing finished, 3 s over", {std::nullopt, std::nullopt}, 0, 3, "On time"},
        {"nothing finished, 65 s over", {std::nullopt, std::nullopt}, 0, 65, "1:05 behind"},
        {"two finished early", {500.0, 590.0}, -1, 0, "1:50 ahead"},
        {"exactly five behind", {605.0, std::nullopt}, -1, 0, "0:05 behind"},
        {"just under five", {604.9, std::nullopt}, -1, 0, "On time"},
        {"an hour, a minute and a second", {600.0 + 3661, std::nullopt}, -1, 0, "1:01:01 behind"},
        {"finished plus current over time", {610.0, std::nullopt}, 1, 20, "0:30 behind"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TimerState s = withLines(std::vector<std::string>(r.actuals.size(), "L"), 600);
        for (std::size_t i = 0; i < r.actuals.size(); ++i)
            s.segments.edit()[i].actual = r.actuals[i];
        if (r.loaded >= 0) {
            s.index = r.loaded;
            s.duration = 600;
            // The time used is given as banked seconds: 65 over makes 665 against a duration of
            // 600, which reads "1:05 behind". An overrun adds to the finished lines, so 10 s late
            // plus 20 s over gives "0:30 behind".
            s.banked = 600 + r.overBy;
        }
        EXPECT_EQ(s.scheduleText(T), r.expected);
    }
}

} // namespace
} // namespace velmora
