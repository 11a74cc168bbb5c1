/*
 * Checks that copies of a timer state share their line list until one of them is edited, and that
 * the edit then stays in that copy.
 */
#include <gtest/gtest.h>

#include "engine/shared_list.h"
#include "test_support.h"

namespace velmora {
namespace {

TEST(SharedList, CopiesBehaveAsIndependentValues) {
    TimerState a = test::withLines({"A", "B"});
    TimerState b = a;
    EXPECT_EQ(&a.segments.items(), &b.segments.items()); // shared until changed
    b.segments.edit()[0].title = "changed";
    b.log.push_back(LogEntry{});
    EXPECT_EQ(a.segments[0].title, "A");
    EXPECT_TRUE(a.log.empty());
    EXPECT_NE(a, b);
    b.segments.edit()[0].title = "A";
    b.log.clear();
    EXPECT_EQ(a, b); // equal by content, not by identity

    TimerState c = a;
    // The removal has to detach c first, or line A would vanish from a too.
    c.removeSegments({0});
    EXPECT_EQ(test::titles(a), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(test::titles(c), (std::vector<std::string>{"B"}));
}

} // namespace
} // namespace velmora
