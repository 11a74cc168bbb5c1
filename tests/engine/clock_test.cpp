/*
 * Pins the timer's arithmetic, and the changes it makes by itself, to instants that the tests pass
 * in. The Clock tests set running, startedAt and banked by hand and read remaining, progress,
 * phase and overUnder, so used time is the banked seconds plus the stretch since startedAt. They
 * then follow a line through load and finishCurrent into its segment's actual time and the log.
 * The Tick tests call tick at chosen instants and check when a line starts by its planned time,
 * when one follows a line whose time ran out, and when nothing may change.
 */
#include <limits>

#include <gtest/gtest.h>

#include "test_support.h"

namespace velmora {
namespace {

using test::cmd;
using test::line;
using test::withLines;

// At this size neighbouring doubles lie about 2.4e-7 apart, so offsets of whole or half seconds
// are exact and others, such as 60.2, are only close.
constexpr double T = 1'750'000'000;

TEST(Clock, RemainingAndProgressFollowTheUsedTime) {
    TimerState s;
    // A fresh state is a stopped 600 second countdown.
    EXPECT_EQ(s.remaining(T), 600);
    EXPECT_EQ(s.progress(T), 0);
    s.running = true;
    s.startedAt = T - 100;
    s.banked = 30;
    // 30 banked plus 100 running makes 130 used, and 600 - 130 = 470.
    EXPECT_EQ(s.remaining(T), 470);
    EXPECT_DOUBLE_EQ(s.progress(T), 130.0 / 600);
    EXPECT_EQ(s.remaining(T - 200), 570); // a start in the future counts only the banked time
    // 10130 seconds are used by then, so progress is held at 1.
    EXPECT_EQ(s.progress(T + 10000), 1);
    // With 130 seconds used and no length there is nothing to divide by, and progress has to read
    // 0.
    s.duration = 0;
    EXPECT_EQ(s.progress(T), 0);
    s.mode = TimerMode::up;
    s.duration = 600;
    // Counting up has no end to move towards, so the used time gives no progress even with a
    // length set.
    EXPECT_EQ(s.progress(T), 0);
}

TEST(Clock, PhaseBoundariesBelongToTheMoreUrgentPhase) {
    struct Row {
        const char* name;
        TimerMode mode;
        double remaining;
        double warnAt;
        double dangerAt;
        Phase expected;
    };
    // Each threshold belongs to the phase it opens: 120 left already warns, 30 is last call and 0
    // is over. Last call is decided before warning, so 50 left with warnAt 40 and dangerAt 60 is
    // danger.
    const Row rows[] = {
        {"plenty left", TimerMode::down, 600, 120, 30, Phase::normal},
        {"just above warning", TimerMode::down, 120.001, 120, 30, Phase::normal},
        {"exactly at warning", TimerMode::down, 120, 120, 30, Phase::warn},
        {"just above last call", TimerMode::down, 30.5, 120, 30, Phase::warn},
        {"exactly at last call", TimerMode::down, 30, 120, 30, Phase::danger},
        {"a moment left", TimerMode::down, 0.01, 120, 30, Phase::danger},
        {"exactly zero", TimerMode::down, 0, 120, 30, Phase::over},
        {"over time", TimerMode::down, -5, 120, 30, Phase::over},
        {"last call above warning never warns", TimerMode::down, 50, 40, 60, Phase::danger},
        {"zero thresholds", TimerMode::down, 1, 0, 0, Phase::normal},
        {"until 10 s ahead, stopped", TimerMode::until, 10, 120, 30, Phase::danger},
        {"until passed", TimerMode::until, -1, 120, 30, Phase::over},
        {"count up is always normal", TimerMode::up, -100, 120, 30, Phase::normal},
        {"clock is always normal", TimerMode::clock, -100, 120, 30, Phase::normal},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TimerState s;
        s.mode = r.mode;
        s.warnAt = r.warnAt;
        s.dangerAt = r.dangerAt;
        s.duration = 600;
        // The state is stopped, so banked is all of the used time: 30.5 left means 569.5 banked,
        // and -5 means 605. Both this and targetAt are filled in for every row, and the row's mode
        // decides which one counts.
        s.banked = 600 - r.remaining; // down mode: remaining = duration - used
        s.targetAt = T + r.remaining; // until mode
        EXPECT_EQ(s.phase(T), r.expected);
    }
    // A NaN length makes the remaining time NaN, which compares false with every threshold; the
    // phase must then be normal and not an alarm.
    TimerState broken;
    broken.duration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(broken.phase(T), Phase::normal);
}

TEST(Clock, PhasesAreOrderedByUrgency) {
    // Comparing phases with < follows the order of the enumerators, so moving one changes which
    // phase counts as more urgent.
    EXPECT_LT(Phase::normal, Phase::warn);
    EXPECT_LT(Phase::warn, Phase::danger);
    EXPECT_LT(Phase::danger, Phase::over);
    for (auto p : {Phase::normal, Phase::warn, Phase::danger, Phase::over})
        EXPECT_EQ(phaseFromString(toString(p)), p);
    for (auto m : {TimerMode::down, TimerMode::up, TimerMode::clock, TimerMode::until})
        EXPECT_EQ(timerModeFromString(toString(m)), m);
    // Names match exactly: a capital or a trailing space gives no value.
    EXPECT_FALSE(timerModeFromString("Down"));
    EXPECT_FALSE(phaseFromString("over "));
}

TEST(Clock, OverUnderSumsFinishedLinesAndTheCurrentOverTime) {
    TimerState s;
    s.segments = {line("A", 300), line("B", 600), line("C", 60)};
    s.segments.edit()[0].actual = 330;
    s.segments.edit()[1].actual = 570;
    // A ran 30 seconds over its 300 and B 30 under its 600, so they cancel out.
    EXPECT_EQ(s.overUnder(T), 0);
    s.load(2, T);
    s.running = true;
    s.startedAt = T;
    EXPECT_EQ(s.overUnder(T + 30), 0); // still inside its time
    // C has 60 seconds and has used 80, which adds 20 to the finished lines' 0.
    EXPECT_EQ(s.overUnder(T + 80), 20);
}

TEST(Clock, FinishingNeedsAtLeastOneSecond) {
    TimerState s = withLines({"A", "B"});
    s.load(0, T);
    s.running = true;
    s.startedAt = T;
    // 0.6 seconds is too short to count as a run, so neither the log nor the line records it.
    s.finishCurrent(T + 0.6);
    EXPECT_TRUE(s.log.empty());
    EXPECT_FALSE(s.segments[0].actual);
    s.finishCurrent(T + 1.0);
    ASSERT_EQ(s.log.size(), 1u);
    EXPECT_EQ(s.segments[0].actual, 1.0);
    EXPECT_EQ(s.log[0].planned, 300);
    EXPECT_EQ(s.log[0].endedAt, T + 1.0);
    // Finishing changes neither the clock nor the loaded line.
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.index, 0);
}

TEST(Clock, LoadingAgainFinishesAndRestartsTheLine) {
    TimerState s = withLines({"A"});
    s.load(0, T);
    s.running = true;
    s.startedAt = T;
    // The reload first finishes the line with its 50 seconds, then puts it back stopped at zero.
    s.load(0, T + 50);
    EXPECT_EQ(s.segments[0].actual, 50);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.banked, 0);
    EXPECT_EQ(s.index, 0);
    s.load(5, T + 60); // out of range: nothing at all
    EXPECT_EQ(s.log.size(), 1u);
}

TEST(Clock, LoadTakesTheLinesTitleSpeakerAndLength) {
    TimerState s;
    s.segments = {line("Keynote", 2700, "Ana")};
    // Starting from another mode shows that load itself switches to a countdown. The message
    // belongs to the timer and not to the line, so it stays.
    s.mode = TimerMode::until;
    s.message = "kept";
    s.load(0, T);
    EXPECT_EQ(s.mode, TimerMode::down);
    EXPECT_EQ(s.title, "Keynote");
    EXPECT_EQ(s.speaker, "Ana");
    EXPECT_EQ(s.duration, 2700);
    EXPECT_EQ(s.message, "kept");
}

TEST(Clock, ReportKeepsTheNewest500) {
    TimerState s = withLines({"A"});
    s.load(0, T);
    // One finish more than the log holds: the 501st pushes out "run 0".
    for (int i = 0; i < 501; ++i) {
        // The clock is stopped, so these 5 seconds carry each finish over the one second minimum.
        s.banked = 5;
        s.segments.edit()[0].title = "run " + std::to_string(i);
        s.finishCurrent(T + i);
    }
    ASSERT_EQ(s.log.size(), 500u);
    EXPECT_EQ(s.log.front().title, "run 1");
    EXPECT_EQ(s.log.back().title, "run 500");
}

TEST(Tick, StartsALineInTheFirstMinuteAfterItsPlannedTime) {
    auto* berlin = test::zone("Europe/Berlin");
    struct Row {
        const char* name;
        int minute;
        double second;
        bool starts;
    };
    // The window runs from 14:05:00 up to but not including 14:06:00.
    const Row rows[] = {
        {"a second early", 4, 59, false},    {"exactly on time", 5, 0, true},
        {"half a minute late", 5, 30, true}, {"just inside the minute", 5, 59.9, true},
        {"a minute late", 6, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TimerState s;
        s.autoSchedule = true;
        s.segments = {line("Opening", 300), line("Talk", 600, "", "14:05")};
        // The planned "14:05" is a wall clock time, so the instant is built in the same zone that
        // tick is given.
        double now = test::at("Europe/Berlin", 2025, 6, 2, 14, r.minute, r.second);
        bool changed = s.tick(now, berlin);
        EXPECT_EQ(changed, r.starts);
        if (r.starts) {
            EXPECT_EQ(s.index, 1);
            EXPECT_TRUE(s.running);
            // The line starts at the tick and not at its planned time, so one begun at 14:05:30
            // still has its full 600 seconds. Loading and starting together raise rev once.
            EXPECT_EQ(s.startedAt, now);
            EXPECT_EQ(s.rev, 1);
            EXPECT_EQ(s.title, "Talk");
        } else {
            EXPECT_EQ(s.index, -1);
            EXPECT_EQ(s.rev, 0);
        }
    }
}

TEST(Tick, PlannedStartsSkipTheLoadedAndFinishedLinesAndNeedTheSwitch) {
    auto* berlin = test::zone("Europe/Berlin");
    double now = test::at("Europe/Berlin", 2025, 6, 2, 9, 0, 10);
    TimerState base;
    base.autoSchedule = true;
    // At 9:00:10 the first three are ruled out for different reasons: one has an actual time, one
    // is loaded and one has text that is no time. "+9:00" does count as 9:00.
    base.segments = {line("Done", 300, "", "9:00"), line("Loaded", 300, "", "09:00"),
                     line("Bad", 300, "", "9:0x"), line("Next", 300, "", "+9:00")};
    base.segments.edit()[0].actual = 290;
    base.index = 1;

    TimerState s = base;
    EXPECT_TRUE(s.tick(now, berlin));
    EXPECT_EQ(s.index, 3); // the first line that may start
    EXPECT_TRUE(s.running);

    TimerState off = base;
    off.autoSchedule = false;
    // Comparing the whole state shows that a tick returning false has touched nothing, rev
    // included.
    TimerState expected = off;
    EXPECT_FALSE(off.tick(now, berlin));
    EXPECT_EQ(off, expected);
}

TEST(Tick, WithMemoryTwoLinesPlannedForOneMinuteDoNotSwap) {
    // The first of them in running-order order starts; the other waits for Next or the automatic
    // next line, and the file is not rewritten four times a second.
    auto* berlin = test::zone("Europe/Berlin");
    TimerState s;
    s.autoSchedule = true;
    s.segments = {line("Opening", 300), line("Welcome", 300, "", "14:05"), line("Sponsor", 300, "", "14:05")};
    // Without it the two would take turns: a line is skipped only while loaded or once finished,
    // and a quarter of a second is too short to finish one.
    PlannedStarts memory;
    const double t = test::at("Europe/Berlin", 2025, 6, 2, 14, 5, 0);
    ASSERT_TRUE(s.tick(t + 0.1, berlin, &memory));
    EXPECT_EQ(s.index, 1);
    for (double now = t + 0.35; now < t + 61; now += 0.25)
        ASSERT_FALSE(s.tick(now, berlin, &memory)) << now - t;
    EXPECT_EQ(s.index, 1);
    EXPECT_EQ(s.rev, 1);
    EXPECT_TRUE(memory.fired.empty()); // forgotten once the minute has passed
}

TEST(Tick, WithMemoryAPlannedStartFiresOnceAndLeavesTheOperatorInCharge) {
    auto* berlin = test::zone("Europe/Berlin");
    const double t = test::at("Europe/Berlin", 2025, 6, 2, 14, 5, 0);
    struct Case {
        const char* name;
        Command operatorStep;
    } cases[] = {
        {"a new length unloads the line", Command::set(420)},
        {"reset keeps it loaded but stopped", Command::reset()},
        {"another mode", Command::mode(TimerMode::up)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimerState s;
        s.autoSchedule = true;
        s.segments = {line("Opening", 300), line("Talk", 600, "", "14:05")};
        // After the new length, Talk is neither loaded nor finished and its minute is still open,
        // so only this memory keeps it from starting again.
        PlannedStarts memory;
        ASSERT_TRUE(s.tick(t + 2, berlin, &memory));
        s.apply(c.operatorStep, t + 10, berlin);
        const TimerState afterOperator = s;
        for (double now = t + 10.25; now < t + 60; now += 0.25)
            ASSERT_FALSE(s.tick(now, berlin, &memory));
        EXPECT_EQ(s, afterOperator);
    }

    // A new planned time is a new planned start.
    TimerState s;
    s.autoSchedule = true;
    s.segments = {line("Opening", 300), line("Talk", 600, "", "14:05")};
    PlannedStarts memory;
    ASSERT_TRUE(s.tick(t + 2, berlin, &memory));
    s.apply(Command::set(420), t + 10, berlin);
    s.segments.edit()[1].startAt = "14:06";
    // 14:05:59 lies in the minute that already fired but before the new time; one second later the
    // line may start again.
    EXPECT_FALSE(s.tick(t + 59, berlin, &memory));
    EXPECT_TRUE(s.tick(t + 60, berlin, &memory));
    EXPECT_EQ(s.index, 1);
}

TEST(Tick, MovesToTheNextLineWhenTheTimeRunsOut) {
    TimerState s = withLines({"A", "B"}, 60);
    s.autoNext = true;
    s.load(0, T);
    s.running = true;
    s.startedAt = T;
    EXPECT_FALSE(s.tick(T + 59.9, nullptr));
    // B starts at this tick with nothing banked, so the 0.2 seconds A ran over are not taken from
    // it.
    EXPECT_TRUE(s.tick(T + 60.2, nullptr));
    EXPECT_EQ(s.index, 1);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.startedAt, T + 60.2);
    EXPECT_EQ(s.banked, 0);
    // The direct load above leaves rev alone; finishing A, loading B and starting it count as one
    // change.
    EXPECT_EQ(s.rev, 1);
    ASSERT_EQ(s.log.size(), 1u);
    // The subtraction gives only nearly 60.2 because T + 60.2 is rounded to the nearest double.
    EXPECT_NEAR(*s.segments[0].actual, 60.2, 1e-6);

    // The last line runs on into over time.
    TimerState last = s;
    // B has used 139.8 of its 60 seconds but has no line after it.
    EXPECT_FALSE(last.tick(T + 200, nullptr));
    EXPECT_EQ(last, s);
    EXPECT_LT(last.remaining(T + 200), 0);
}

TEST(Tick, PausedOrSwitchedOffNeverAdvances) {
    TimerState s = withLines({"A", "B"}, 60);
    s.load(0, T);
    s.banked = 70; // paused, over time
    s.autoNext = true;
    TimerState before = s;
    EXPECT_FALSE(s.tick(T + 100, nullptr));
    EXPECT_EQ(s, before);

    // Now the clock runs and is well over time, so only the switch holds the line back.
    s.running = true;
    s.startedAt = T;
    s.autoNext = false;
    before = s;
    EXPECT_FALSE(s.tick(T + 100, nullptr));
    EXPECT_EQ(s, before);
}

} // namespace
} // namespace velmora
