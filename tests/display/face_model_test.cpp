/*
 * Checks the step from timer state and look to what the face shows: which parts appear, their
 * texts, colours and opacities. The main test is a table; each row may alter a default state and
 * look, names the moment of the clock, and checks the model that faceModel returns for it. Since
 * the moment is passed in, flashing and time left are exact and need no waiting. Two smaller
 * tables cover the flash on its own and the choice of typeface by name.
 */
#include "display/face_model.h"

#include <functional>

#include <gtest/gtest.h>

#include "display/colour.h"
#include "face_support.h"

namespace velmora {
namespace {

using test::countdown;
using test::instant;
using test::line;

QColor hex(const char* text) {
    return colorFromHex(text);
}

// One row of the table. setup receives a fresh default state and look, so rows do not affect each
// other and need to set only what they are about.
struct ModelCase {
    const char* name;
    std::function<void(TimerState&, Look&)> setup;
    double now;
    std::function<void(const FaceModel&)> check;
};

// Colour and opacity are compared apart, because rgb() carries no real alpha: two colours that
// differ only in opacity would otherwise pass as equal.
void expectColor(const QColor& actual, const QColor& expected, double alpha = 1.0) {
    EXPECT_EQ(actual.rgb() & 0xFFFFFF, expected.rgb() & 0xFFFFFF);
    EXPECT_NEAR(actual.alphaF(), alpha, 0.01);
}

TEST(FaceModel, FollowsTheFaceRules) {
    const ModelCase cases[] = {
        {"blackout hides everything",
         [](TimerState& s, Look& l) {
             s.blackout = true;
             s.title = "Keynote";
             s.message = "Wrap up";
             // A background other than black, to show that a blackout overrides the look; the logo
             // is passed as present for the same reason.
             l.backHex = "123456";
         },
         instant,
         [](const FaceModel& m) {
             EXPECT_TRUE(m.blackout);
             expectColor(m.background, hex("000000"));
             EXPECT_FALSE(m.title);
             EXPECT_FALSE(m.message);
             EXPECT_FALSE(m.logo);
         }},
        {"121 s left is normal", [](TimerState& s, Look&) { s = countdown(600, 121); }, instant,
         [](const FaceModel& m) {
             EXPECT_EQ(m.phase, Phase::normal);
             expectColor(m.time.color, hex("FFFFFF"));
         }},
        {"120 s left with warn 120 is the warning colour",
         [](TimerState& s, Look&) { s = countdown(600, 120); }, instant,
         [](const FaceModel& m) {
             // The limit itself belongs to the warning: 121 s left is still normal, 120 is not.
             EXPECT_EQ(m.phase, Phase::warn);
             expectColor(m.time.color, hex("FFC400"));
             expectColor(m.phaseColor, hex("FFC400"));
         }},
        {"30 s left with danger 30 is the last-call colour",
         [](TimerState& s, Look&) { s = countdown(600, 30); }, instant,
         [](const FaceModel& m) { expectColor(m.time.color, hex("FF5A36")); }},
        {"0 s left is over", [](TimerState& s, Look&) { s = countdown(600, 0); }, instant,
         [](const FaceModel& m) {
             EXPECT_EQ(m.phase, Phase::over);
             expectColor(m.time.color, hex("FF2D2D"));
         }},
        {"beyond the duration: full bar, plus sign, over colour",
         [](TimerState& s, Look&) { s = countdown(600, -75); }, instant,
         [](const FaceModel& m) {
             ASSERT_TRUE(m.progress);
             // 675 of 600 s have passed, a ratio of 1.125, which is held at 1 so the bar cannot
             // outgrow its frame.
             EXPECT_DOUBLE_EQ(*m.progress, 1.0);
             EXPECT_TRUE(m.time.text.startsWith(u'+')) << m.time.text.toStdString();
             expectColor(m.time.color, hex("FF2D2D"));
         }},
        {"empty texts in up mode: only the time",
         [](TimerState& s, Look&) {
             s.mode = TimerMode::up;
             s.showSchedule = false;
         },
         instant,
         [](const FaceModel& m) {
             EXPECT_FALSE(m.title);
             EXPECT_FALSE(m.speaker);
             EXPECT_FALSE(m.message);
             // The model has no progress at all in up mode, rather than one of zero, so no bar is
             // laid out.
             EXPECT_FALSE(m.progress);
             EXPECT_FALSE(m.next);
             EXPECT_FALSE(m.clock);
             EXPECT_FALSE(m.time.text.isEmpty());
         }},
        {"title and speaker in the normal colour, the speaker dimmed",
         [](TimerState& s, Look& l) {
             s.title = "Keynote";
             s.speaker = "Ana";
             l.normalHex = "E0E0E0";
         },
         instant,
         [](const FaceModel& m) {
             ASSERT_TRUE(m.title && m.speaker);
             expectColor(m.title->color, hex("E0E0E0"));
             expectColor(m.speaker->color, hex("E0E0E0"), 0.85);
         }},
        {"red message: white text on the look's red",
         [](TimerState& s, Look&) {
             s.message = "Wrap up";
             s.msgColor = "red";
         },
         instant,
         [](const FaceModel& m) {
             ASSERT_TRUE(m.message);
             expectColor(m.message->color, hex("FFFFFF"));
             expectColor(m.messageBox, hex("E5322D"));
             EXPECT_DOUBLE_EQ(m.messageOpacity, 1.0);
         }},
        {"plain message: background-coloured text on a normal-coloured box",
         [](TimerState& s, Look& l) {
             s.message = "Wrap up";
             // The plain box swaps the look's two colours: text in back, box in normal. Values set
             // here rather than defaults show that they come from the look.
             l.backHex = "101820";
             l.normalHex = "FAFAFA";
         },
         instant,
         [](const FaceModel& m) {
             ASSERT_TRUE(m.message);
             expectColor(m.message->color, hex("101820"));
             expectColor(m.messageBox, hex("FAFAFA"));
         }},
        {"flash dim in an even half second",
         [](TimerState& s, Look&) {
             s.message = "Wrap up";
             // The opacity follows the clock, so two moments half a second apart give both states
             // of the flash.
             s.flash = true;
         },
         instant + 0.25, [](const FaceModel& m) { EXPECT_DOUBLE_EQ(m.messageOpacity, 0.15); }},
        {"flash full in an odd half second",
         [](TimerState& s, Look&) {
             s.message = "Wrap up";
             s.flash = true;
         },
         instant + 0.75, [](const FaceModel& m) { EXPECT_DOUBLE_EQ(m.messageOpacity, 1.0); }},
        {"next line with a speaker",
         [](TimerState& s, Look&) {
             s.segments = {line("Welcome", 300), line("Keynote", 900, "Ana")};
             s.index = 0;
         },
         instant,
         [](const FaceModel& m) {
             ASSERT_TRUE(m.next);
             EXPECT_EQ(m.next->text, QStringLiteral("Next: Keynote \u2013 Ana"));
             expectColor(m.next->color, hex("FFFFFF"), 0.9);
         }},
        {"next line without a speaker",
         [](TimerState& s, Look&) {
             s.segments = {line("Welcome", 300), line("Break", 600)};
             s.index = 0;
         },
         instant, [](const FaceModel& m) { EXPECT_EQ(m.next->text, QStringLiteral("Next: Break")); }},
        {"no next on the last line",
         [](TimerState& s, Look&) {
             s.segments = {line("Welcome", 300), line("Keynote", 900, "Ana")};
             s.index = 1;
         },
         instant, [](const FaceModel& m) { EXPECT_FALSE(m.next); }},
        {"no next with no line loaded",
         [](TimerState& s, Look&) {
             // index stays unset: a list of segments on its own gives no next line until one is
             // loaded.
             s.segments = {line("Welcome", 300), line("Keynote", 900)};
         },
         instant, [](const FaceModel& m) { EXPECT_FALSE(m.next); }},
        {"no next when switched off",
         [](TimerState& s, Look&) {
             s.segments = {line("Welcome", 300), line("Keynote", 900)};
             s.index = 0;
             s.showNext = false;
         },
         instant, [](const FaceModel& m) { EXPECT_FALSE(m.next); }},
        {"clock in the bottom line of a countdown", [](TimerState& s, Look&) { s.showClock = true; }, instant,
         [](const FaceModel& m) { EXPECT_TRUE(m.clock); }},
        {"no clock in the bottom line in clock mode",
         [](TimerState& s, Look&) {
             s.showClock = true;
             // showClock stays on; the mode takes precedence over it.
             s.mode = TimerMode::clock;
         },
         instant, [](const FaceModel& m) { EXPECT_FALSE(m.clock); }},
        {"4.5 s behind: On time in the last-call colour",
         [](TimerState& s, Look&) {
             Segment done = line("Welcome", 300);
             // 304.5 s for a 300 s line is 4.5 s behind. The colour changes somewhere above 4.0
             // and by 4.5, while the text still reads On time, so the colour alone gives the first
             // hint of delay.
             done.actual = 304.5;
             s.segments = {done};
         },
         instant,
         [](const FaceModel& m) {
             ASSERT_TRUE(m.schedule);
             EXPECT_EQ(m.schedule->text, QStringLiteral("On time"));
             expectColor(m.schedule->color, hex("FF5A36"));
         }},
        {"4.0 s behind: On time in the normal colour at full opacity",
         [](TimerState& s, Look&) {
             Segment done = line("Welcome", 300);
             done.actual = 304;
             s.segments = {done};
         },
         instant,
         [](const FaceModel& m) {
             ASSERT_TRUE(m.schedule);
             // Full opacity, unlike the next line in the same row with its 0.9.
             expectColor(m.schedule->color, hex("FFFFFF"), 1.0);
         }},
        {"logo present", [](TimerState&, Look&) {}, instant, [](const FaceModel& m) { EXPECT_TRUE(m.logo); }},
    };
    // The trace adds the row's name to each failure, since the checks sit in lambdas that look
    // much alike in the report. An ASSERT that fails in a check leaves only that lambda, so later
    // rows still run.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TimerState state;
        Look look;
        row.setup(state, look);
        row.check(faceModel(state, look, true, row.now));
    }
}

// Counted from instant, each second has two halves: dim from .0 up to but not including .5, full
// from .5 up to the next second. Hence .49 is still dim and .5 already full.
TEST(FaceModel, FlashFollowsTheHalfSecondsOfTheClock) {
    const std::pair<double, double> cases[] = {
        {instant, 0.15},       {instant + 0.49, 0.15}, {instant + 0.5, 1.0},
        {instant + 0.99, 1.0}, {instant + 1.0, 0.15},
    };
    for (auto [now, opacity] : cases)
        EXPECT_DOUBLE_EQ(flashOpacity(now), opacity) << std::fixed << now;
}

// Names match exactly, letter case included: Mono is not mono. Unknown and empty names fall back
// to rounded instead of failing, while default names a typeface of its own.
TEST(FaceModel, TypefaceNamesOtherThanTheThreeAreRounded) {
    const std::pair<const char*, TimeFont> cases[] = {
        {"mono", TimeFont::mono},       {"serif", TimeFont::serif},  {"default", TimeFont::standard},
        {"rounded", TimeFont::rounded}, {"Mono", TimeFont::rounded}, {"", TimeFont::rounded},
        {"comic", TimeFont::rounded},
    };
    for (auto [name, font] : cases)
        EXPECT_EQ(timeFont(name), font) << name;
}

} // namespace
} // namespace velmora
