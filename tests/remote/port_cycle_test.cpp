#include "remote/port_cycle.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Time = PortCycle::Time;

const PortCycle::Delays delays{1s, 30s};
const Time t0 = Time() + 1000h;

long long at(Time time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time - t0).count();
}

// What a Next asks for, as "milliseconds what", one entry per report: "0 starting 8787",
// "1000 ready 8788", "39000 failed". A `starting` report always comes with the attempt on its port.
void record(const PortCycle::Next& next, Time now, std::vector<std::string>& trace) {
    if (!next.report) {
        EXPECT_FALSE(next.listen) << "an attempt without a starting report";
        return;
    }
    const std::string when = std::to_string(at(now)) + " ";
    switch (next.report->kind) {
    case ServerStatus::Kind::starting:
        EXPECT_TRUE(next.listen);
        trace.push_back(when + "starting " + std::to_string(next.listen.value_or(0)));
        return;
    case ServerStatus::Kind::ready:
        trace.push_back(when + "ready " + std::to_string(next.report->port));
        return;
    case ServerStatus::Kind::failed:
        trace.push_back(when + "failed");
        return;
    case ServerStatus::Kind::waiting:
        trace.push_back(when + "waiting");
        return;
    }
}

// Starts a cycle at `base` against ports of which `busy` cannot be listened on, making each attempt
// and each wake-up when asked, until a listener is ready or `limit` entries are recorded.
std::vector<std::string> drive(std::uint16_t base, const std::set<int>& busy, std::size_t limit = 100) {
    PortCycle cycle(delays);
    Time now = t0;
    std::vector<std::string> trace;
    PortCycle::Next next = cycle.start(base);
    while (trace.size() < limit) {
        record(next, now, trace);
        if (next.listen) {
            next = busy.count(*next.listen) ? cycle.failed(now) : cycle.listened(*next.listen);
        } else if (next.wakeAt) {
            EXPECT_GT(*next.wakeAt, now);
            now = *next.wakeAt;
            next = cycle.wake(now);
        } else {
            break;
        }
    }
    return trace;
}

// The first `count` attempts of a cycle from `base` that finds every port busy, a second apart.
std::vector<std::string> busyAttempts(int base, int count) {
    std::vector<std::string> trace;
    for (int attempt = 0; attempt < count; ++attempt)
        trace.push_back(std::to_string(attempt * 1000) + " starting " + std::to_string(base + attempt / 2));
    return trace;
}

std::vector<std::string> followedBy(std::vector<std::string> trace, std::initializer_list<std::string> more) {
    trace.insert(trace.end(), more);
    return trace;
}

std::set<int> range(int first, int count) {
    std::set<int> ports;
    for (int i = 0; i < count; ++i)
        ports.insert(first + i);
    return ports;
}

struct CycleCase {
    const char* name;
    std::uint16_t base;
    std::set<int> busy;
    std::size_t limit;
    std::vector<std::string> trace;
};

// Test names and failures show the row's name, not the bytes of the row.
void PrintTo(const CycleCase& row, std::ostream* out) {
    *out << row.name;
}

class Cycles : public testing::TestWithParam<CycleCase> {};

TEST_P(Cycles, TryPortsInOrderAndReportWhatHappens) {
    const CycleCase& row = GetParam();
    EXPECT_EQ(drive(row.base, row.busy, row.limit), row.trace);
}

INSTANTIATE_TEST_SUITE_P(
    PortCycle, Cycles,
    testing::Values(CycleCase{"FreeBasePort", 8787, {}, 100, {"0 starting 8787", "0 ready 8787"}},
                    CycleCase{"EachBusyPortTwiceOneSecondApart",
                              8787,
                              {8787, 8788},
                              100,
                              {"0 starting 8787", "1000 starting 8787", "2000 starting 8788",
                               "3000 starting 8788", "4000 starting 8789", "4000 ready 8789"}},
                    CycleCase{"BusyLastPortFailsWithoutGoingBeyondIt",
                              65535,
                              {65535},
                              5,
                              {"0 starting 65535", "1000 starting 65535", "1000 failed",
                               "31000 starting 65535", "32000 starting 65535"}},
                    CycleCase{"CycleStartsAtTheBasePortAgainAfterThePause", 8787, range(8787, 20), 43,
                              followedBy(busyAttempts(8787, 40),
                                         {"39000 failed", "69000 starting 8787", "70000 starting 8787"})},
                    CycleCase{
                        "FreePortLateInTheCycle", 8787, range(8787, 19), 100,
                        followedBy(busyAttempts(8787, 38), {"38000 starting 8806", "38000 ready 8806"})}),
    [](const testing::TestParamInfo<CycleCase>& row) { return std::string(row.param.name); });

TEST(PortCycle, RetryIfDownDoesNothingWhileReady) {
    PortCycle cycle(delays);
    cycle.start(8787);
    cycle.listened(8787);
    EXPECT_EQ(cycle.retryIfDown(), PortCycle::Next{});
    EXPECT_TRUE(cycle.ready());
}

TEST(PortCycle, RetryIfDownAfterAFailureStartsAtTheBasePortAndThePendingRestartDoesNothing) {
    PortCycle cycle(delays);
    cycle.start(65535);
    cycle.failed(t0);
    EXPECT_EQ(cycle.wake(t0 + 1s).listen, std::optional<std::uint16_t>(65535));
    const auto failed = cycle.failed(t0 + 1s);
    ASSERT_EQ(failed.report, ServerStatus::failed());
    ASSERT_EQ(failed.wakeAt, t0 + 31s);

    EXPECT_EQ(cycle.retryIfDown(), (PortCycle::Next{ServerStatus::starting(), 65535, std::nullopt}));
    // The new cycle counts from zero: one failure is retried on the same port, not a failed cycle.
    EXPECT_EQ(cycle.failed(t0 + 2s), (PortCycle::Next{std::nullopt, std::nullopt, t0 + 3s}));
    EXPECT_EQ(cycle.wake(t0 + 3s), (PortCycle::Next{ServerStatus::starting(), 65535, std::nullopt}));
    EXPECT_EQ(cycle.listened(65535),
              (PortCycle::Next{ServerStatus::ready(65535), std::nullopt, std::nullopt}));
    EXPECT_EQ(cycle.wake(t0 + 31s), PortCycle::Next{});
    EXPECT_TRUE(cycle.ready());
}

TEST(PortCycle, AFreshStartForgetsTheRetryPendingFromTheOldCycle) {
    PortCycle cycle(delays);
    cycle.start(8787);
    ASSERT_EQ(cycle.failed(t0).wakeAt, t0 + 1s);
    EXPECT_EQ(cycle.start(9000), (PortCycle::Next{ServerStatus::starting(), 9000, std::nullopt}));
    EXPECT_EQ(cycle.wake(t0 + 1s), PortCycle::Next{});
    EXPECT_EQ(cycle.basePort(), 9000);
}

TEST(PortCycle, AnEarlyWakeAsksAgainForTheSameTime) {
    PortCycle cycle(delays);
    cycle.start(8787);
    cycle.failed(t0);
    EXPECT_EQ(cycle.wake(t0 + 999ms), (PortCycle::Next{std::nullopt, std::nullopt, t0 + 1s}));
    EXPECT_EQ(cycle.wake(t0 + 1s).listen, std::optional<std::uint16_t>(8787));
}

TEST(PortCycle, ABrokenListenerRetriesFromItsOwnPort) {
    PortCycle cycle(delays);
    cycle.start(8787);
    cycle.failed(t0);
    cycle.wake(t0 + 1s);
    cycle.failed(t0 + 1s);
    cycle.wake(t0 + 2s); // the second port of the cycle
    ASSERT_EQ(cycle.listened(8788).report, ServerStatus::ready(8788));

    // Readiness reset the count: the same port twice, then the next, and no failure for a while.
    const Time broke = t0 + 100s;
    EXPECT_EQ(cycle.failed(broke), (PortCycle::Next{std::nullopt, std::nullopt, broke + 1s}));
    EXPECT_FALSE(cycle.ready());
    EXPECT_EQ(cycle.wake(broke + 1s).listen, std::optional<std::uint16_t>(8788));
    cycle.failed(broke + 1s);
    EXPECT_EQ(cycle.wake(broke + 2s).listen, std::optional<std::uint16_t>(8789));
    // The break counts as the first failure of the cycle, which fails at its 40th.
    int failures = 3;
    Time now = broke + 2s;
    PortCycle::Next next = cycle.failed(now);
    while (!next.report) {
        now = *next.wakeAt;
        next = cycle.wake(now);
        ASSERT_TRUE(next.listen);
        ++failures;
        next = cycle.failed(now);
    }
    EXPECT_EQ(next.report, ServerStatus::failed());
    EXPECT_EQ(failures, PortCycle::attemptsPerCycle);
    // The next cycle begins at the base port, not at the port that broke.
    EXPECT_EQ(cycle.wake(*next.wakeAt).listen, std::optional<std::uint16_t>(8787));
}

} // namespace
} // namespace velmora
