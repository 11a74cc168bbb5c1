/*
 * Runs a WatchSet on a real asio io_context with Unix socket pairs: one end is watched, the other
 * sends bytes or closes. The set reports through two callbacks, one for a readable descriptor and
 * one for a passed deadline, and the fixture records both. Tests let the io_context run for a
 * short time with runFor() and then read the recorded vectors.
 */
#include "remote/watch_set.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = WatchSet::Clock;

// Connected socket pairs, closed at the end of the test.
struct Pairs {
    ~Pairs() {
        for (const int descriptor : open)
            ::close(descriptor);
    }
    // Returns {watched end, other end}.
    std::pair<int, int> make() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        open.push_back(ends[0]);
        open.push_back(ends[1]);
        return {ends[0], ends[1]};
    }
    void close(int descriptor) {
        // Removed from the list first, so the destructor does not close the number a second time,
        // when it may already belong to another socket.
        std::erase(open, descriptor);
        ::close(descriptor);
    }
    std::vector<int> open;
};

// Members are destroyed in reverse order: the sockets close first, then the set goes, and the
// io_context it was created with goes last.
struct WatchSetTest : testing::Test {
    WatchSetTest() {
        set = WatchSet::create(
            io, 5ms,
            [this](int descriptor) {
                readable.push_back(descriptor);
                char buffer[64];
                // Empties the socket so that one send leads to one report. With MSG_DONTWAIT, recv
                // returns -1 when nothing is left and 0 at the end of the stream; both end the
                // loop.
                while (::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                }
            },
            [this](int descriptor) {
                overdue.push_back(descriptor);
                // Kept in step with overdue: entry i of both vectors belongs to the same sweep.
                sweptAt.push_back(Clock::now());
                EXPECT_FALSE(set->watches(descriptor)) << "an overdue descriptor has left the set";
            });
    }
    void runFor(std::chrono::milliseconds time) {
        // An io_context that has stopped or run out of work returns from run_for at once until it
        // is restarted.
        io.restart();
        io.run_for(time);
    }

    asio::io_context io;
    std::shared_ptr<WatchSet> set;
    std::vector<int> readable;
    std::vector<int> overdue;
    std::vector<Clock::time_point> sweptAt;
    Pairs pairs;
};

TEST_F(WatchSetTest, ReportsBytesAndTheEndOfStreamUntilForgotten) {
    const auto [watched, peer] = pairs.make();
    ASSERT_TRUE(set->watch(watched, Clock::now() + 10s));
    runFor(30ms);
    EXPECT_TRUE(readable.empty()) << "nothing to read yet";

    ASSERT_EQ(::send(peer, "x", 1, 0), 1);
    runFor(30ms);
    EXPECT_EQ(readable, std::vector<int>{watched});

    ASSERT_EQ(::send(peer, "y", 1, 0), 1);
    runFor(30ms);
    EXPECT_EQ(readable.size(), 2u) << "still watched after a report";

    set->forget(watched, false);
    EXPECT_FALSE(set->watches(watched));
    ASSERT_EQ(::send(peer, "z", 1, 0), 1);
    runFor(30ms);
    EXPECT_EQ(readable.size(), 2u) << "a forgotten descriptor is not reported";

    // Bytes that wait before the watch begins, and a peer that has closed, are reported at once.
    ASSERT_TRUE(set->watch(watched, Clock::now() + 10s));
    pairs.close(peer);
    runFor(30ms);
    // Only a lower bound, because a socket whose peer has closed stays readable and may be
    // reported more than once.
    EXPECT_GE(readable.size(), 3u);
    EXPECT_TRUE(overdue.empty());
}

TEST_F(WatchSetTest, SweepsEachDescriptorOnceAtItsDeadlineEvenWhenMovedEarlier) {
    const auto [soon, soonPeer] = pairs.make();
    const auto [late, latePeer] = pairs.make();
    const auto [moved, movedPeer] = pairs.make();
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(set->watch(late, start + 10s));
    ASSERT_TRUE(set->watch(moved, start + 10s));
    ASSERT_TRUE(set->watch(soon, start + 40ms)); // earlier than the sweep already due for `late`
    // Watching a descriptor again replaces its deadline, here 10 s by 80 ms.
    ASSERT_TRUE(set->watch(moved, start + 80ms));

    runFor(300ms);
    std::vector<std::pair<int, Clock::time_point>> swept;
    for (std::size_t i = 0; i < overdue.size(); ++i)
        swept.emplace_back(overdue[i], sweptAt[i]);
    // Sorted by descriptor, so the checks below do not depend on the order of the sweeps.
    std::sort(swept.begin(), swept.end());
    ASSERT_EQ(swept.size(), 2u);
    EXPECT_EQ(swept[0].first, std::min(soon, moved));
    EXPECT_EQ(swept[1].first, std::max(soon, moved));
    // Timers may run late but never early, so only the lower bound is checked.
    for (const auto& [descriptor, at] : swept)
        EXPECT_GE(at, start + (descriptor == soon ? 40ms : 80ms)) << "swept before its deadline";
    EXPECT_TRUE(set->watches(late));
    EXPECT_EQ(set->size(), 1u);
}

// A descriptor closed after forget(…, closing) leaves the set by the close; the number, given again
// to a new connection, is watched afresh.
TEST_F(WatchSetTest, AReusedDescriptorNumberIsWatchedAfresh) {
    auto [first, firstPeer] = pairs.make();
    ASSERT_TRUE(set->watch(first, Clock::now() + 10s));
    set->forget(first, true);
    pairs.close(first);
    pairs.close(firstPeer);

    const auto [second, secondPeer] = pairs.make();
    ASSERT_EQ(second, first) << "the lowest free number is given again";
    ASSERT_TRUE(set->watch(second, Clock::now() + 10s));
    ASSERT_EQ(::send(secondPeer, "x", 1, 0), 1);
    runFor(30ms);
    EXPECT_EQ(readable, std::vector<int>{second});
}

} // namespace
} // namespace velmora
