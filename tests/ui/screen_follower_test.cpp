#include "ui/screen_follower.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = FollowStep::Kind;

const QRect left(0, 0, 1280, 720);
const QRect right(1280, 0, 1280, 720);

ScreenFacts screen(const char* name, const char* serial, QRect geometry, bool operators, bool known) {
    return {QString::fromLatin1(name), QString::fromLatin1(serial), geometry, operators, known};
}

struct WaitingCase {
    const char* name;
    QList<ScreenFacts> screens;
    FollowStep expected;
};

// While the display waits, screens are weighed by name and serial and by whether they are new.
TEST(ScreenFollowerStep, WaitingGoesToTheStageScreenOrTheOneNewScreenOnly) {
    const ScreenFacts own = screen("LEFT", "", left, true, true);
    const WaitingCase cases[] = {
        {"the stage screen returns",
         {own, screen("HDMI-2", "S2", right, false, false)},
         {Kind::putFullScreen, 1}},
        {"the stage screen returns beside another new one",
         {own, screen("DP-3", "S3", right, false, false), screen("HDMI-2", "S2", right, false, false)},
         {Kind::putFullScreen, 2}},
        {"one new screen with another name",
         {own, screen("DP-3", "S3", right, false, false)},
         {Kind::putFullScreen, 1}},
        {"the same name with another serial is still one new screen",
         {own, screen("HDMI-2", "S9", right, false, false)},
         {Kind::putFullScreen, 1}},
        {"two new screens: nobody can tell which faces the stage",
         {own, screen("DP-3", "S3", right, false, false), screen("DP-4", "S4", right, false, false)},
         {}},
        {"only screens that were there when it went away",
         {own, screen("DP-3", "S3", right, false, true)},
         {}},
        {"a known screen beside one new screen", // a third monitor stays; the new one is the stage
         {own, screen("DP-3", "S3", right, false, true), screen("DP-4", "S4", right, false, false)},
         {Kind::putFullScreen, 2}},
        {"the operator's window sits on the stage screen",
         {screen("HDMI-2", "S2", right, true, false), screen("LEFT", "", left, false, true)},
         {}},
        {"the operator's screen is new", {screen("DP-3", "S3", left, true, false)}, {}},
        {"no screens at all", {}, {}},
    };
    for (const WaitingCase& row : cases) {
        DisplayFacts display;
        display.waiting = true;
        EXPECT_EQ(followStep(row.screens, display, QStringLiteral("HDMI-2"), QStringLiteral("S2")),
                  row.expected)
            << row.name;
    }
}

// Property over every arrangement of up to four screens (operator's or not, known or not, the
// remembered one or not): a waiting display never goes to the operator's screen; it goes to the
// remembered screen when it is there and not the operator's; otherwise it goes somewhere exactly
// when one screen other than the operator's is new.
TEST(ScreenFollowerStep, WaitingNeverCoversTheOperatorOverEveryArrangement) {
    int arrangements = 0;
    for (int count = 0; count <= 4; ++count) {
        int combinations = 1;
        for (int i = 0; i < count; ++i)
            combinations *= 8;
        for (int code = 0; code < combinations; ++code) {
            QList<ScreenFacts> screens;
            int remembered = -1, fresh = 0, freshIndex = -1;
            for (int i = 0, bits = code; i < count; ++i, bits /= 8) {
                const bool operators = bits & 1, known = bits & 2, isRemembered = bits & 4;
                screens.append(screen(isRemembered ? "HDMI-2" : "DP", "S", right, operators, known));
                if (isRemembered && !operators && remembered < 0)
                    remembered = i;
                if (!operators && !known) {
                    ++fresh;
                    freshIndex = i;
                }
            }
            ++arrangements;
            DisplayFacts display;
            display.waiting = true;
            const FollowStep step =
                followStep(screens, display, QStringLiteral("HDMI-2"), QStringLiteral("S"));
            if (step.kind == Kind::putFullScreen) {
                ASSERT_FALSE(screens[step.screen].operators) << code;
            }
            if (remembered >= 0)
                ASSERT_EQ(step, (FollowStep{Kind::putFullScreen, remembered})) << code;
            else if (fresh == 1)
                ASSERT_EQ(step, (FollowStep{Kind::putFullScreen, freshIndex})) << code;
            else
                ASSERT_EQ(step, FollowStep{}) << code;
        }
    }
    EXPECT_EQ(arrangements, 1 + 8 + 64 + 512 + 4096);
}

struct ShownCase {
    const char* name;
    DisplayFacts display;
    FollowStep expected;
};

// A shown display: full screen it stays on a screen that exists and fills it exactly; a plain window
// is only moved when no screen shows any part of it.
TEST(ScreenFollowerStep, AShownDisplayIsTakenOffRefittedOrBroughtIntoView) {
    const QList<ScreenFacts> screens = {screen("LEFT", "", left, true, true),
                                        screen("RIGHT", "", QRect(1280, 0, 1920, 1080), false, true)};
    const ShownCase cases[] = {
        {"full screen where it belongs", {false, true, true, 1, QRect(1280, 0, 1920, 1080)}, {}},
        {"full screen on a screen that is gone",
         {false, true, true, -1, QRect(2560, 0, 1280, 720)},
         {Kind::takeOff}},
        {"full screen on no screen's area",
         {false, true, true, 0, QRect(3200, 0, 1280, 720)},
         {Kind::takeOff}},
        {"full screen on a screen that changed size",
         {false, true, true, 1, QRect(1280, 0, 1280, 720)},
         {Kind::putFullScreen, 1}},
        {"full screen on a screen that moved",
         {false, true, true, 1, QRect(0, 720, 1920, 1080)},
         {Kind::putFullScreen, 1}},
        {"a window where no screen is",
         {false, true, false, 0, QRect(3300, 100, 960, 540)},
         {Kind::bringIntoView}},
        {"a window partly on a screen", {false, true, false, 1, QRect(3000, 100, 960, 540)}, {}},
        {"hidden", {false, false, false, 0, QRect(5000, 0, 960, 540)}, {}},
    };
    for (const ShownCase& row : cases)
        EXPECT_EQ(followStep(screens, row.display, QStringLiteral("RIGHT"), QString()), row.expected)
            << row.name;
}

} // namespace
} // namespace velmora
