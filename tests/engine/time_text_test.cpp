/*
 * Pins down the texts an engine timer displays: durations, countdowns with overtime, whole
 * minutes, wall clocks and the locale name. The earlier tests feed tables of numbers straight to
 * the formatting functions; later ones set up a TimerState and read its text(), which picks the
 * format from the mode and the seconds switch. In these tables time left is rounded up, while time
 * used or overrun is rounded down. The last test changes process-wide environment variables and
 * has to put them back.
 */
#include <limits>

#include <gtest/gtest.h>

#include "engine/time_text.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace TimeText;

// Hours appear from 3600 seconds on, and only behind them do minutes get a leading zero: 3723 is 1
// h 2 min 3 s, hence 1:02:03. Hours are not folded into days, and a negative count reads as zero.
TEST(TimeText, Split) {
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "0:00"},       {5, "0:05"},       {59, "0:59"},         {599, "9:59"},         {3599, "59:59"},
        {3600, "1:00:00"}, {3723, "1:02:03"}, {100000, "27:46:40"}, {360000, "100:00:00"}, {-5, "0:00"},
    };
    for (auto [seconds, expected] : rows)
        EXPECT_EQ(split(seconds), expected) << seconds;
}

// Time left is rounded up to a full second, so 59.5 reads 1:00. From exactly zero a plus sign
// marks overtime, cut to full seconds: -12.9 gives +0:12. Not-a-number counts as zero, and 1e300
// comes out as 10^15 seconds, which is 277777777777 h 46 min 40 s.
TEST(TimeText, CountdownNeverShowsZeroWhileTimeIsLeft) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, const char*> rows[] = {
        {600, "10:00"},      {0.01, "0:01"},      {0.2, "0:01"},    {59.5, "1:00"},
        {0, "+0:00"},        {-0.5, "+0:00"},     {-12.9, "+0:12"}, {-61, "+1:01"},
        {3600.5, "1:00:01"}, {-3600, "+1:00:00"}, {nan, "+0:00"},   {1e300, "277777777777:46:40"},
    };
    for (auto [seconds, expected] : rows)
        EXPECT_EQ(countdown(seconds), expected) << seconds;
}

// The flag sets the rounding: with it 3541 s becomes 60 min and prints as 1 h 00, without it 7199
// s stays at 119 min, or 1 h 59.
TEST(TimeText, Minutes) {
    struct Row {
        double seconds;
        bool up;
        const char* expected;
    };
    const Row rows[] = {
        {0, true, "0 min"},      {1, true, "1 min"},     {59, false, "0 min"},    {3540, false, "59 min"},
        {3541, true, "1 h 00"},  {-10, true, "0 min"},   {7199, false, "1 h 59"}, {300, true, "5 min"},
        {3900, false, "1 h 05"}, {7200, true, "2 h 00"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(minutes(r.seconds, r.up), r.expected) << r.seconds << (r.up ? " up" : " down");
}

TEST(TimeText, BigTimeByModeAndSecondsSwitch) {
    constexpr double T = 1'750'000'000;
    struct Row {
        const char* name;
        TimerMode mode;
        bool showSeconds;
        double used;     // down and up
        double toTarget; // until
        const char* expected;
    };
    const Row rows[] = {
        {"down with seconds", TimerMode::down, true, 1, 0, "9:59"},
        {"down, 30 s left in minutes", TimerMode::down, false, 570, 0, "1 min"},
        {"down, exactly zero in minutes", TimerMode::down, false, 600, 0, "+0 min"},
        {"down, 61 s over in minutes", TimerMode::down, false, 661, 0, "+1 min"},
        {"down, 90 min left", TimerMode::down, false, -4800, 0, "1 h 30"},
        {"up with seconds", TimerMode::up, true, 75.9, 0, "1:15"},
        {"up in minutes, first minute", TimerMode::up, false, 59, 0, "0 min"},
        {"until with seconds", TimerMode::until, true, 0, 90.5, "1:31"},
        {"until passed in minutes", TimerMode::until, false, 0, -30, "+0 min"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TimerState s;
        s.mode = r.mode;
        s.showSeconds = r.showSeconds;
        // The timer stays stopped, so banked alone is the time used. Against the default duration
        // of 600 s, 661 is 61 s over, and -4800 leaves 5400 s, or 90 min.
        s.banked = r.used;
        s.targetAt = T + r.toTarget;
        EXPECT_EQ(s.text(T), r.expected);
    }
}

TEST(TimeText, ClockFormatsUseTheZoneAndIgnoreTheTimer) {
    auto* berlin = test::zone("Europe/Berlin");
    double instant = test::at("Europe/Berlin", 2025, 7, 1, 14, 5, 9);
    std::string medium = mediumClock(instant, berlin);
    std::string shortText = shortClock(instant, berlin);
    // 24-hour or 12-hour, the locale decides; the wall-clock digits are Berlin's.
    EXPECT_TRUE(medium.find("14:05:09") != std::string::npos || medium.find("2:05:09") != std::string::npos)
        << medium;
    EXPECT_TRUE(shortText.find("05") != std::string::npos && shortText.find(":09") == std::string::npos)
        << shortText;
    // Berlin is two hours ahead of UTC in July, so this instant is 12:05:09 in UTC: minutes and
    // seconds agree, the hour differs.
    EXPECT_EQ(mediumClock(instant, test::zone("UTC")).find("05:09") != std::string::npos, true);
    EXPECT_NE(mediumClock(instant, test::zone("UTC")), medium);

    TimerState a;
    a.mode = TimerMode::clock;
    TimerState b = a;
    b.running = true;
    b.duration = 42;
    b.banked = 7;
    EXPECT_EQ(a.text(instant, berlin), b.text(instant, berlin));
    EXPECT_EQ(a.text(instant, berlin), medium);
    a.showSeconds = false;
    EXPECT_EQ(a.text(instant, berlin), shortText);
}

TEST(TimeText, LocaleComesFromTheEnvironmentInPosixOrder) {
    // Restores the variables it changes; the formats themselves were built before and stay shared.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(name);
        // Copied into a string because a later setenv may invalidate the pointer from getenv. An
        // empty optional records that the variable was not set at all, which differs from being
        // set to nothing.
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    set("LC_ALL", nullptr);
    set("LC_TIME", "de_DE.UTF-8");
    set("LANG", "en_GB.UTF-8");
    // With LC_ALL unset, LC_TIME wins over LANG, and the encoding after the dot is cut off.
    EXPECT_EQ(localeName(), "de_DE");
    set("LC_ALL", "fr_FR.UTF-8@euro");
    EXPECT_EQ(localeName(), "fr_FR");
    set("LC_ALL", "C");
    EXPECT_EQ(localeName(), "en_US_POSIX");
    // The checks above are EXPECT, not ASSERT, so a failure still reaches this loop and later
    // tests in the process see the old environment.
    for (const auto& s : saved)
        set(s.name, s.value ? s.value->c_str() : nullptr);
}

} // namespace
} // namespace velmora
