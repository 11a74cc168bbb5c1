#include <gtest/gtest.h>

#include "engine/time_of_day.h"
#include "test_support.h"

namespace velmora {
namespace {

TEST(TimeOfDay, ReadsHoursAndMinutes) {
    struct Row {
        const char* text;
        std::optional<HourMinute> expected;
    };
    const Row rows[] = {
        {"9:30", HourMinute{9, 30}},
        {"09:30", HourMinute{9, 30}},
        {"+9:30", HourMinute{9, 30}},
        {"23:59", HourMinute{23, 59}},
        {"0:00", HourMinute{0, 0}},
        {"9:ab:30", HourMinute{9, 30}},
        {"::9::30::", HourMinute{9, 30}},
        {"9:30:15", std::nullopt},
        {"24:00", std::nullopt},
        {"9:60", std::nullopt},
        {"930", std::nullopt},
        {"", std::nullopt},
        {" 9:30", std::nullopt},
        {"9:30 ", std::nullopt},
        {"-1:30", std::nullopt},
        {"9 :30", std::nullopt},
        {"99999999999999999999:30", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(readTimeOfDay(r.text), r.expected);
    }
}

TEST(TimeOfDay, TodayIsTheLocalCalendarDayOfNow) {
    auto* berlin = test::zone("Europe/Berlin");
    // 23:30 UTC on 1 June is already 2 June in Berlin.
    double now = test::at("Europe/Berlin", 2025, 6, 2, 1, 30);
    EXPECT_EQ(TimerState::todayTime("9:00", now, berlin), test::at("Europe/Berlin", 2025, 6, 2, 9, 0));
    // A planned start earlier in the day stays on the same day.
    double afternoon = test::at("Europe/Berlin", 2025, 6, 2, 14, 0);
    EXPECT_EQ(TimerState::todayTime("09:00", afternoon, berlin), test::at("Europe/Berlin", 2025, 6, 2, 9, 0));
    EXPECT_FALSE(TimerState::todayTime("25:00", afternoon, berlin));
}

TEST(TimeOfDay, NextTimeIsStrictlyAfterNow) {
    auto* berlin = test::zone("Europe/Berlin");
    double two = test::at("Europe/Berlin", 2025, 6, 2, 14, 0);
    EXPECT_EQ(TimerState::nextTime("14:00", two, berlin), test::at("Europe/Berlin", 2025, 6, 3, 14, 0));
    EXPECT_EQ(TimerState::nextTime("14:00", two - 1, berlin), two);
    EXPECT_EQ(TimerState::nextTime("9:30", test::at("Europe/Berlin", 2025, 6, 2, 10, 0), berlin),
              test::at("Europe/Berlin", 2025, 6, 3, 9, 30));
}

TEST(TimeOfDay, SkippedAndRepeatedLocalHours) {
    auto* berlin = test::zone("Europe/Berlin");
    // 30 March 2025: 02:00 CET jumps to 03:00 CEST, so 02:30 does not exist: take 03:00 CEST.
    double springMorning = test::at("Europe/Berlin", 2025, 3, 30, 8, 0);
    double threeCest = 1743296400; // 2025-03-30T01:00:00Z
    EXPECT_EQ(TimerState::todayTime("2:30", springMorning, berlin), threeCest);
    EXPECT_EQ(TimerState::todayTime("3:00", springMorning, berlin), threeCest);
    EXPECT_EQ(TimerState::todayTime("1:59", springMorning, berlin), threeCest - 60);
    // 26 October 2025: 03:00 CEST goes back to 02:00 CET, so 02:30 happens twice: take the first (CEST).
    double autumnMorning = test::at("Europe/Berlin", 2025, 10, 26, 8, 0);
    double twoThirtyCest = 1761438600; // 2025-10-26T00:30:00Z
    EXPECT_EQ(TimerState::todayTime("2:30", autumnMorning, berlin), twoThirtyCest);
    EXPECT_EQ(TimerState::todayTime("3:30", autumnMorning, berlin), twoThirtyCest + 2 * 3600);
    // The day after a change keeps its own offset, and the day before its own.
    EXPECT_EQ(TimerState::nextTime("2:30", autumnMorning, berlin), 1761528600); // 27 Oct 01:30Z
    EXPECT_EQ(TimerState::todayTime("12:00", test::at("Europe/Berlin", 2025, 10, 25, 8, 0), berlin),
              1761386400); // 25 Oct 10:00Z (CEST)
    // A start planned in the repeated hour triggers in its first occurrence.
    TimerState s;
    s.autoSchedule = true;
    s.segments = {test::line("Night", 60, "", "02:30")};
    EXPECT_TRUE(s.tick(twoThirtyCest + 10, berlin));
}

TEST(TimeOfDay, OtherZonesAndNonsenseInstants) {
    auto* newYork = test::zone("America/New_York");
    double nyMorning = test::at("America/New_York", 2025, 1, 15, 8, 0);
    EXPECT_EQ(TimerState::todayTime("9:00", nyMorning, newYork), nyMorning + 3600);
    EXPECT_EQ(TimerState::todayTime("9:00", nyMorning, nullptr), 1736931600); // UTC day
    EXPECT_FALSE(TimerState::todayTime("9:00", 1e300, newYork));
    EXPECT_FALSE(TimerState::nextTime("9:00", std::numeric_limits<double>::quiet_NaN(), newYork));
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

TEST(Zone, TZIsReadAsAZoneNameOrAPosixRule) {
    // Every instant around both changes of 2025, read in Berlin's zone and in each spelling of TZ.
    const Zone* berlin = test::zone("Europe/Berlin");
    const double spring = test::at("Europe/Berlin", 2025, 3, 30, 1, 0);
    const double autumn = test::at("Europe/Berlin", 2025, 10, 26, 1, 0);
    for (const char* tz : {"Europe/Berlin", ":Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin",
                           "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        SCOPED_TRACE(tz);
        auto zone = Zone::fromTZ(tz);
        ASSERT_TRUE(zone);
        for (double base : {spring, autumn})
            for (double now = base - 7200; now <= base + 7200; now += 900) {
                const date::sys_seconds at{std::chrono::seconds(std::int64_t(now))};
                EXPECT_EQ(zone->get_info(at).offset, berlin->get_info(at).offset) << now;
                EXPECT_EQ(TimerState::todayTime("14:05", now, &*zone),
                          TimerState::todayTime("14:05", now, berlin));
                EXPECT_EQ(TimerState::todayTime("2:30", now, &*zone),
                          TimerState::todayTime("2:30", now, berlin))
                    << "skipped and repeated local times resolve alike";
            }
    }
    // A rule with a fixed offset and no summer time.
    auto tehran = Zone::fromTZ("<+0330>-3:30");
    ASSERT_TRUE(tehran);
    EXPECT_EQ(TimerState::todayTime("9:00", 1736931600, &*tehran), 1736931600 - 12600 + 0);
    for (const char* nonsense : {"", "Not/AZone", "123"})
        EXPECT_FALSE(Zone::fromTZ(nonsense)) << nonsense;
}

} // namespace
} // namespace velmora
