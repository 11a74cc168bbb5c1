/*
 * Checks what commands do to a timer state and how they are read from and written to JSON. The
 * Commands tests build a TimerState, pass commands to apply at fixed instants and read the fields,
 * the log and rev. An accepted command raises rev by one even where nothing else changes, while a
 * refused one leaves the state equal to what it was. The CommandJson tests run fromJson and toJson
 * against each other and against literal text: malformed input gives no command, but a well-formed
 * one with an unfamiliar name gives Op::unknown.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "engine/characters.h"
#include "test_support.h"

namespace velmora {
namespace {

using test::cmd;
using test::withLines;

constexpr double T = 1'750'000'000; // an afternoon in June 2025
// NaN fails every ordered comparison, so a guard that only asks whether a value is too small or
// too large would let it through. The rows below feed it to several commands.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// One command applied to a prepared state. A refused command is compared with the untouched state,
// so check runs only where accepted is true and the other rows carry noCheck.
struct GuardCase {
    const char* name;
    // Receives a default state and changes it before the command; the copy to compare with is
    // taken after that.
    std::function<void(TimerState&)> setup;
    Command command;
    bool accepted;
    std::function<void(const TimerState&)> check; // on the state after the command
};

TEST(Commands, GuardsAndLimits) {
    // Leaves the default state, whose values the rows count on: a countdown of 600 seconds with
    // warnAt 120 and dangerAt 30.
    auto none = [](TimerState&) {};
    auto up = [](TimerState& s) { s.mode = TimerMode::up; };
    auto noCheck = [](const TimerState&) {};
    // Limits act in three ways. set refuses a value outside 0 to 360000; add holds the sum at the
    // nearer end, so 600 - 1000 becomes 0 and 600 + 400000 becomes 360000; warn and danger are
    // accepted but keep the old threshold. Switches take any value but 0 as on, which includes 2,
    // -1 and NaN, and a missing value means on for showsec but off for flash.
    const std::vector<GuardCase> cases = {
        {"set at 100 hours", none, cmd("set", 360000), true, [](auto& s) { EXPECT_EQ(s.duration, 360000); }},
        {"set above 100 hours", none, cmd("set", 360000.5), false, noCheck},
        {"set negative", none, cmd("set", -1), false, noCheck},
        {"set without value", none, cmd("set"), false, noCheck},
        {"set NaN", none, cmd("set", nan), false, noCheck},
        {"set in up mode", up, cmd("set", 60), false, noCheck},
        {"add holds at zero", none, cmd("add", -1000), true, [](auto& s) { EXPECT_EQ(s.duration, 0); }},
        {"add holds at 100 hours", none, cmd("add", 400000), true,
         [](auto& s) { EXPECT_EQ(s.duration, 360000); }},
        {"add infinite", none, cmd("add", inf), false, noCheck},
        {"add NaN", none, cmd("add", nan), false, noCheck},
        {"add in up mode", up, cmd("add", 60), false, noCheck},
        {"mode unknown name", none, cmd("mode", std::string("sideways")), false, noCheck},
        {"mode without text", none, cmd("mode"), false, noCheck},
        {"mode in capitals", none, cmd("mode", std::string("Up")), false, noCheck},
        {"msgcolor capital", none, cmd("msgcolor", std::string("Red")), false, noCheck},
        {"msgcolor without text clears", [](TimerState& s) { s.msgColor = "red"; }, cmd("msgcolor"), true,
         [](auto& s) { EXPECT_EQ(s.msgColor, ""); }},
        {"msgcolor blue", none, cmd("msgcolor", std::string("blue")), true,
         [](auto& s) { EXPECT_EQ(s.msgColor, "blue"); }},
        {"unknown op", none, cmd("START"), false, noCheck},
        {"empty op", none, cmd(""), false, noCheck},
        {"warn negative keeps warnAt", none, cmd("warn", -5), true,
         [](auto& s) { EXPECT_EQ(s.warnAt, 120); }},
        {"warn NaN keeps warnAt", none, cmd("warn", nan), true, [](auto& s) { EXPECT_EQ(s.warnAt, 120); }},
        {"warn 90", none, cmd("warn", 90), true, [](auto& s) { EXPECT_EQ(s.warnAt, 90); }},
        {"danger above limit keeps", none, cmd("danger", 360001), true,
         [](auto& s) { EXPECT_EQ(s.dangerAt, 30); }},
        {"danger 0", none, cmd("danger", 0), true, [](auto& s) { EXPECT_EQ(s.dangerAt, 0); }},
        {"showsec absent turns on", [](TimerState& s) { s.showSeconds = false; }, cmd("showsec"), true,
         [](auto& s) { EXPECT_TRUE(s.showSeconds); }},
        {"showsec zero turns off", none, cmd("showsec", 0), true,
         [](auto& s) { EXPECT_FALSE(s.showSeconds); }},
        {"flash absent turns off", [](TimerState& s) { s.flash = true; }, cmd("flash"), true,
         [](auto& s) { EXPECT_FALSE(s.flash); }},
        {"flash NaN counts as on", none, cmd("flash", nan), true, [](auto& s) { EXPECT_TRUE(s.flash); }},
        {"blackout 1", none, cmd("blackout", 1), true, [](auto& s) { EXPECT_TRUE(s.blackout); }},
        {"chime 0", none, cmd("chime", 0), true, [](auto& s) { EXPECT_FALSE(s.chime); }},
        {"schedule 1", none, cmd("schedule", 1), true, [](auto& s) { EXPECT_TRUE(s.autoSchedule); }},
        {"auto 2", none, cmd("auto", 2), true, [](auto& s) { EXPECT_TRUE(s.autoNext); }},
        {"showclock -1", none, cmd("showclock", -1), true, [](auto& s) { EXPECT_TRUE(s.showClock); }},
        {"shownext 0", none, cmd("shownext", 0), true, [](auto& s) { EXPECT_FALSE(s.showNext); }},
        {"showschedule 0", none, cmd("showschedule", 0), true, [](auto& s) { EXPECT_FALSE(s.showSchedule); }},
        {"load at the bound changes only rev", [](TimerState& s) { s = withLines({"A"}); },
         cmd("load", 100000), true, [](auto& s) { EXPECT_EQ(s.index, -1); }},
        {"load truncates toward zero",
         [](TimerState& s) {
             // Three lines are needed to tell the results apart: 2.9 cut to 2 loads C, while
             // rounding up to 3 would point past the end and load nothing.
             s = withLines({"A", "B", "C"});
         },
         cmd("load", 2.9), true, [](auto& s) { EXPECT_EQ(s.index, 2); }},
        {"load -0.5 is line 0",
         [](TimerState& s) {
             // Cutting -0.5 toward zero gives 0; rounding down would give -1, which is no line.
             s = withLines({"A", "B"});
         },
         cmd("load", -0.5), true, [](auto& s) { EXPECT_EQ(s.index, 0); }},
        {"load past the end", [](TimerState& s) { s = withLines({"A"}); }, cmd("load", 1), true,
         [](auto& s) { EXPECT_EQ(s.index, -1); }},
        {"load infinite", [](TimerState& s) { s = withLines({"A"}); }, cmd("load", inf), true,
         [](auto& s) { EXPECT_EQ(s.index, -1); }},
        {"next from nothing loads the first",
         [](TimerState& s) {
             s = withLines({"A", "B"});
         },
         cmd("next"), true,
         [](auto& s) {
             EXPECT_EQ(s.index, 0);
             EXPECT_EQ(s.title, "A");
         }},
        {"next after the last",
         [](TimerState& s) {
             s = withLines({"A"});
             // Setting the index directly makes the line count as loaded without a load having
             // run. The step is still accepted, so rev moves although the index can't.
             s.index = 0;
         },
         cmd("next"), true, [](auto& s) { EXPECT_EQ(s.index, 0); }},
        {"prev at the first",
         [](TimerState& s) {
             s = withLines({"A", "B"});
             // A step back from the first line stays there and does not unload it to -1.
             s.index = 0;
         },
         cmd("prev"), true, [](auto& s) { EXPECT_EQ(s.index, 0); }},
        {"prev with nothing loaded",
         [](TimerState& s) {
             // The index is left at -1, so prev has no line to step back from and must not pick
             // one.
             s = withLines({"A", "B"});
         },
         cmd("prev"), true, [](auto& s) { EXPECT_EQ(s.index, -1); }},
        {"until text that is no time, no value", none, cmd("until", std::string("25:00")), false, noCheck},
        {"until value exactly 7 days ahead", none, cmd("until", T + 604800), false, noCheck},
        {"until value one second less", none, cmd("until", T + 604799), true,
         [](auto& s) {
             // A target has to lie after now and less than 604800 seconds, seven days, ahead. Both
             // ends are shut out: T and T + 604800 are refused, and T + 604799 is the last whole
             // second that passes.
             EXPECT_EQ(s.targetAt, T + 604799);
             EXPECT_EQ(s.mode, TimerMode::until);
         }},
        {"until value now", none, cmd("until", T), false, noCheck},
        {"until value NaN", none, cmd("until", nan), false, noCheck},
        {"until without anything", none, cmd("until"), false, noCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimerState before;
        c.setup(before);
        // Apply changes the state in place, so before has to stay a separate copy for both
        // comparisons below.
        TimerState after = before;
        after.apply(c.command, T, test::zone("Europe/Berlin"));
        if (c.accepted) {
            // Holds even where the command had no visible effect, such as a load past the end or a
            // threshold that was kept.
            EXPECT_EQ(after.rev, before.rev + 1);
            c.check(after);
        } else {
            // Equality takes in rev, so a refused command can't pass for a change.
            EXPECT_EQ(after, before);
        }
    }
}

TEST(Commands, StartAndPauseBankTheTimeUsed) {
    TimerState s;
    s.apply(cmd("start"), T);
    TimerState running = s;
    s.apply(cmd("start"), T + 50); // already running: only rev moves
    EXPECT_EQ(s.startedAt, T);
    EXPECT_EQ(s.rev, running.rev + 1);
    // The stretch is counted from the first start at T, which gives 90 seconds; had the second
    // start moved startedAt, it would be 40.
    s.apply(cmd("pause"), T + 90);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.banked, 90);
    TimerState paused = s;
    s.apply(cmd("pause"), T + 95);
    // A second pause finds no running stretch and adds nothing.
    EXPECT_EQ(s.banked, 90);
    EXPECT_EQ(s.rev, paused.rev + 1);
    // The first toggle starts the clock and the second stops it 30 seconds later, so 90 + 30 = 120
    // are banked.
    s.apply(cmd("toggle"), T + 100);
    s.apply(cmd("toggle"), T + 130);
    EXPECT_EQ(s.banked, 120);
    // The clock is stopped, so how late the question comes makes no difference: 600 - 120 = 480.
    EXPECT_EQ(s.remaining(T + 500), 480);
    s.apply(cmd("reset"), T + 140);
    EXPECT_EQ(s.banked, 0);
    // Reset drops the used time but keeps the length.
    EXPECT_EQ(s.duration, 600);
}

TEST(Commands, PauseBeforeTheStartInstantBanksNothing) {
    TimerState s;
    s.apply(cmd("start"), T);
    s.apply(cmd("pause"), T - 30); // the clock was set back meanwhile
    // The plain difference would be -30, which would give the countdown more than its full length;
    // it is held at 0.
    EXPECT_EQ(s.banked, 0);
}

TEST(Commands, SetLetsTheLoadedLineGoWithoutFinishingIt) {
    TimerState s = withLines({"A", "B"});
    s.apply(cmd("load", 0), T);
    s.apply(cmd("start"), T);
    // A has run 100 seconds, far more than the one second a finish needs, so the empty log comes
    // from set letting the line go and not from too short a run.
    s.apply(cmd("set", 120), T + 100);
    EXPECT_EQ(s.index, -1);
    EXPECT_FALSE(s.running);
    EXPECT_TRUE(s.log.empty());
    EXPECT_FALSE(s.segments[0].actual);
}

TEST(Commands, AddKeepsARunningCountdownRunning) {
    TimerState s;
    s.apply(cmd("start"), T);
    s.apply(cmd("add", 60), T + 10);
    // Unlike set, add leaves startedAt and the used time alone: 660 - 10 leaves 650.
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.duration, 660);
    EXPECT_EQ(s.remaining(T + 10), 650);
}

TEST(Commands, ModeChangeFinishesTheLoadedLine) {
    TimerState s = withLines({"A", "B"});
    s.apply(cmd("load", 0), T);
    s.apply(cmd("start"), T);
    // Leaving the countdown ends the line's run, so its 42 seconds go both to the log and to the
    // segment before the line is let go.
    s.apply(cmd("mode", std::string("up")), T + 42);
    EXPECT_EQ(s.mode, TimerMode::up);
    EXPECT_EQ(s.index, -1);
    EXPECT_FALSE(s.running);
    ASSERT_EQ(s.log.size(), 1u);
    EXPECT_EQ(s.log[0].title, "A");
    EXPECT_EQ(s.log[0].actual, 42);
    EXPECT_EQ(s.segments[0].actual, 42);
}

TEST(Commands, SameModeKeepsTheLineButStopsTheClock) {
    TimerState s = withLines({"A"});
    s.apply(cmd("load", 0), T);
    s.apply(cmd("start"), T);
    // Naming the mode already in use is accepted and resets the clock, but the line stays loaded
    // and its 20 seconds are recorded nowhere.
    s.apply(cmd("mode", std::string("down")), T + 20);
    EXPECT_EQ(s.index, 0);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.banked, 0);
    EXPECT_TRUE(s.log.empty());
}

TEST(Commands, UntilModeFallsBackToTheNextNoon) {
    auto* berlin = test::zone("Europe/Berlin");
    struct Row {
        const char* name;
        double now;
        double expected;
    };
    // The fallback is the first noon strictly after now, so at 12:00 exactly it is a day away and
    // not zero seconds ahead.
    const Row rows[] = {
        {"before noon: today", test::at("Europe/Berlin", 2025, 6, 2, 9, 0),
         test::at("Europe/Berlin", 2025, 6, 2, 12, 0)},
        {"after noon: tomorrow", test::at("Europe/Berlin", 2025, 6, 2, 15, 0),
         test::at("Europe/Berlin", 2025, 6, 3, 12, 0)},
        {"at noon exactly: tomorrow", test::at("Europe/Berlin", 2025, 6, 2, 12, 0),
         test::at("Europe/Berlin", 2025, 6, 3, 12, 0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TimerState s;
        // A fresh state has no target in the future, so the change of mode has to work one out, in
        // the zone passed in.
        s.apply(cmd("mode", std::string("until")), r.now, berlin);
        EXPECT_EQ(s.mode, TimerMode::until);
        EXPECT_EQ(s.targetAt, r.expected);
    }
    // A target still in the future is kept.
    TimerState s;
    s.targetAt = T + 100;
    s.apply(cmd("mode", std::string("until")), T, berlin);
    EXPECT_EQ(s.targetAt, T + 100);
}

TEST(Commands, UntilPrefersTheTextAndFallsBackToTheValue) {
    auto* berlin = test::zone("Europe/Berlin");
    double ten = test::at("Europe/Berlin", 2025, 6, 2, 10, 0);
    TimerState s;
    s.apply(cmd("until", std::string("9:30")), ten, berlin);
    // 9:30 has gone by at 10:00, so the text means the next day.
    EXPECT_EQ(s.targetAt, test::at("Europe/Berlin", 2025, 6, 3, 9, 30));

    TimerState v;
    // "25:00" is no time of day, so the value a minute ahead is used. The same text without a
    // value is refused in the table above.
    v.apply(Command{Op::until, ten + 60, std::string("25:00")}, ten, berlin);
    EXPECT_EQ(v.targetAt, ten + 60);
    EXPECT_EQ(v.mode, TimerMode::until);
}

TEST(Commands, ClearLogForgetsActualTimesAndTheScheduleText) {
    TimerState s = withLines({"A", "B"});
    s.apply(cmd("next"), T);
    s.apply(cmd("start"), T);
    // This finishes A with 400 seconds against a planned 300, which gives the schedule text
    // something to report.
    s.apply(cmd("next"), T + 400);
    ASSERT_TRUE(s.scheduleText(T + 400));
    s.apply(cmd("clearlog"), T + 401);
    EXPECT_TRUE(s.log.empty());
    // The actual times have to go with the log; the schedule text would otherwise still count a
    // line that the report has forgotten.
    EXPECT_FALSE(s.segments[0].actual);
    EXPECT_FALSE(s.scheduleText(T + 401));
}

TEST(Commands, TextsAreCutByCharactersNotBytes) {
    // A family emoji (several code points joined), a flag, an e with a combining acute, a precomposed ü.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const std::string eAcute = "e\xCC\x81";
    const std::string uUmlaut = "\xC3\xBC";
    std::string unit = family + flag + eAcute + uUmlaut; // four characters
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += unit; // 240 characters
    // Makes sure the sample is long enough for both limits, 200 for the message and 120 for the
    // title, to cut it.
    ASSERT_EQ(characters(text).size(), 240u);

    TimerState s;
    s.apply(cmd("message", text), T);
    EXPECT_EQ(characters(s.message).size(), 200u);
    std::string expected;
    // 50 units of four characters make the 200 that fit, so the cut falls exactly between two
    // units.
    for (int i = 0; i < 50; ++i)
        expected += unit;
    EXPECT_EQ(s.message, expected);

    s.apply(cmd("title", text), T);
    EXPECT_EQ(characters(s.title).size(), 120u);
    // The units are equally long in bytes, so 120/200 of the bytes is exactly 30 units, or 120
    // characters. This would not hold for text of mixed lengths.
    EXPECT_EQ(s.title, expected.substr(0, expected.size() * 120 / 200));

    // 250 plain letters keep their first 200; short texts stay whole.
    s.apply(cmd("message", std::string(250, 'x')), T);
    EXPECT_EQ(s.message, std::string(200, 'x'));
    // A message command without text is accepted and empties the message.
    s.apply(cmd("message"), T);
    EXPECT_EQ(s.message, "");
}

TEST(Commands, EqualStatesGiveEqualResults) {
    TimerState a = withLines({"A", "B"});
    TimerState b = a;
    // Every command comes at the same instant, so no time is used and no line is finished. All
    // four are accepted, hence rev 4.
    for (const auto& c : {cmd("next"), cmd("start"), cmd("add", 30), cmd("pause")}) {
        a.apply(c, T + 5);
        b.apply(c, T + 5);
    }
    EXPECT_EQ(a.segments, b.segments);
    EXPECT_EQ(a.rev, 4);
    // Only the report's fresh ids could differ, and nothing was finished here.
    EXPECT_EQ(a, b);
}

// Presses from several devices, each stepping from the position it saw: whatever the order in which
// they arrive, the presses made while the same line showed move it on by exactly one line, and
// presses without `from` keep stepping as before.
TEST(Commands, StepsFromAPositionSeenMoveOnlyFromThatPosition) {
    // Starts at -1 to take in the case of nothing loaded, followed by each of the four lines.
    for (std::int64_t seen = -1; seen < 4; ++seen) {
        for (int presses = 1; presses <= 4; ++presses) {
            for (Op op : {Op::next, Op::previous}) {
                TimerState s = withLines({"A", "B", "C", "D"});
                if (seen >= 0)
                    s.apply(Command::load(seen), T);
                const std::int64_t before = s.index;
                const std::int64_t revBefore = s.rev;
                for (int i = 0; i < presses; ++i)
                    s.apply(Command::step(op, seen), T + i);
                // The ends hold: next from 3 stays at 3, and previous from 0 or -1 stays where it
                // is.
                const std::int64_t wanted =
                    op == Op::next ? std::min<std::int64_t>(seen + 1, 3) : (seen > 0 ? seen - 1 : seen);
                SCOPED_TRACE(testing::Message() << toString(op) << " from " << seen << " x" << presses);
                EXPECT_EQ(s.index, wanted);
                if (wanted != seen) { // a step past either end changes nothing, as it always did
                    EXPECT_EQ(s.rev, revBefore + 1) << "the repeats are not changes";
                }
                // Checks the setup: the loop proves something only if the timer really stood at
                // the position the presses name.
                EXPECT_EQ(before, seen);
            }
        }
    }
    TimerState s = withLines({"A", "B", "C", "D"});
    s.apply(Command::next(), T);
    s.apply(Command::next(), T);
    EXPECT_EQ(s.index, 1) << "without a position a step moves from wherever the timer is";
}

TEST(CommandJson, ReadsStrictlyAndWritesOnlyWhatIsPresent) {
    struct Row {
        const char* json;
        std::optional<Command> expected;
    };
    // There are three outcomes: a command, Op::unknown for a name that matches no operation
    // exactly, and no command for broken JSON or a field of the wrong type. A null value or from
    // counts as absent, but a null op does not pass, and extra fields are ignored. from must be a
    // whole number that fits, so 3.0 is read as 3 while 1.5 and 1e300 are refused.
    const Row rows[] = {
        {R"({"op":"start"})", Command::start()},
        {R"({"op":"set","value":450})", Command::set(450)},
        {R"({"op":"message","text":"Hi","value":null})", Command::message("Hi")},
        {R"({"op":"x","extra":[1,2]})", Command{Op::unknown}},
        {R"({"op":"Start"})", Command{Op::unknown}},
        {R"({"value":1})", std::nullopt},
        {R"({"op":5})", std::nullopt},
        {R"({"op":null})", std::nullopt},
        {R"({"op":"set","value":"450"})", std::nullopt},
        {R"({"op":"message","text":7})", std::nullopt},
        {R"(["op","start"])", std::nullopt},
        {"", std::nullopt},
        {"{\"op\":\"start\"", std::nullopt},
        {"{\"op\":\"\xFF\"}", std::nullopt}, // not UTF-8
        {R"({"op":"next","from":2})", Command::next(2)},
        {R"({"op":"prev","from":-1})", Command::previous(-1)},
        {R"({"op":"next","from":3.0})", Command::next(3)},
        {R"({"op":"next","from":null})", Command::next()},
        {R"({"op":"next","from":1.5})", std::nullopt},
        {R"({"op":"next","from":"1"})", std::nullopt},
        {R"({"op":"next","from":true})", std::nullopt},
        {R"({"op":"next","from":1e300})", std::nullopt},
        {R"({"op":"next","from":[1]})", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.json);
        // The result is an optional, so a nullopt row passes only if there was no command at all;
        // Op::unknown would not match it.
        EXPECT_EQ(Command::fromJson(r.json), r.expected);
    }
    EXPECT_EQ(Command::start().toJson(), R"({"op":"start"})");
    // value is a double and is written with its decimal point even when whole; from is an integer
    // and is written without one.
    EXPECT_EQ((Command{Op::until, 42.0, std::string("9:30")}).toJson(),
              R"({"op":"until","value":42.0,"text":"9:30"})");
    EXPECT_EQ(Command::next(4).toJson(), R"({"op":"next","from":4})");
    // -1 is a real position, nothing loaded, and must not be lost or taken for an absent from.
    EXPECT_EQ(Command::fromJson(Command::previous(-1).toJson()), Command::previous(-1));
    // The quote, the backslash and the line break all have to be escaped in JSON, and 1.5 is exact
    // in binary, so the command must come back equal.
    Command round{Op::message, 1.5, std::string("quote \" and \\ and \n")};
    EXPECT_EQ(Command::fromJson(round.toJson()), round);
}

// What a browser sends and what the operator's controls build must be the same command, name for
// name: a named constructor that picked the wrong operation or argument shows here.
TEST(CommandJson, NamedConstructorsWriteTheNamesBrowsersSend) {
    struct Row {
        Command command;
        const char* json;
    };
    // Switches travel as the numbers 1.0 and 0.0 and not as JSON booleans. until has two rows
    // because it takes either a time of day as text or an instant as a value.
    const Row rows[] = {
        {Command::start(), R"({"op":"start"})"},
        {Command::pause(), R"({"op":"pause"})"},
        {Command::toggle(), R"({"op":"toggle"})"},
        {Command::reset(), R"({"op":"reset"})"},
        {Command::set(450), R"({"op":"set","value":450.0})"},
        {Command::add(-60), R"({"op":"add","value":-60.0})"},
        {Command::mode(TimerMode::clock), R"({"op":"mode","text":"clock"})"},
        {Command::untilTime("9:30"), R"({"op":"until","text":"9:30"})"},
        {Command::untilInstant(1.5e9), R"({"op":"until","value":1500000000.0})"},
        {Command::blackout(true), R"({"op":"blackout","value":1.0})"},
        {Command::messageColour("red"), R"({"op":"msgcolor","text":"red"})"},
        {Command::showSeconds(false), R"({"op":"showsec","value":0.0})"},
        {Command::showClock(true), R"({"op":"showclock","value":1.0})"},
        {Command::showNext(false), R"({"op":"shownext","value":0.0})"},
        {Command::showSchedule(true), R"({"op":"showschedule","value":1.0})"},
        {Command::chime(false), R"({"op":"chime","value":0.0})"},
        {Command::autoSchedule(true), R"({"op":"schedule","value":1.0})"},
        {Command::clearLog(), R"({"op":"clearlog"})"},
        {Command::message("Hi"), R"({"op":"message","text":"Hi"})"},
        {Command::clearMessage(), R"({"op":"clear"})"},
        {Command::flash(true), R"({"op":"flash","value":1.0})"},
        {Command::title("Keynote"), R"({"op":"title","text":"Keynote"})"},
        {Command::next(), R"({"op":"next"})"},
        {Command::previous(), R"({"op":"prev"})"},
        {Command::load(3), R"({"op":"load","value":3.0})"},
        {Command::autoNext(true), R"({"op":"auto","value":1.0})"},
        {Command::warnAt(120), R"({"op":"warn","value":120.0})"},
        {Command::dangerAt(30), R"({"op":"danger","value":30.0})"},
    };
    // Collects each operation once, so the two until rows count as one: 28 rows give 27
    // operations.
    std::set<Op> seen;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.json);
        // Checked in both directions, since an error shared by writing and reading would survive a
        // plain round trip but not the literal text.
        EXPECT_EQ(r.command.toJson(), r.json);
        EXPECT_EQ(Command::fromJson(r.json), r.command);
        seen.insert(r.command.op);
    }
    // Op::unknown comes after all real operations, so its number is their count. A new operation
    // has to be placed before it and given a row above, or this fails.
    EXPECT_EQ(seen.size(), std::size_t(Op::unknown)); // every operation has a constructor above
}

TEST(CommandJson, EveryOperationNameReadsBackAsItsOperation) {
    // Walks the enumerators by number, which needs them to run from 0 without gaps up to
    // Op::unknown.
    for (int i = 0; i < int(Op::unknown); ++i) {
        const Op op = Op(i);
        SCOPED_TRACE(i);
        EXPECT_FALSE(toString(op).empty());
        EXPECT_EQ(opFromString(toString(op)), op);
    }
    // Op::unknown has no name of its own, and an empty name reads back as unknown.
    EXPECT_EQ(toString(Op::unknown), "");
    EXPECT_EQ(opFromString(""), Op::unknown);
    // One letter more than a real name is enough to miss; a matching beginning does not count.
    EXPECT_EQ(opFromString("showsecs"), Op::unknown);
}

} // namespace
} // namespace velmora
