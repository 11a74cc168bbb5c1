// The example running order in examples/ is what new users try first: it must import whole, with
// every column read as the README describes it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/rundown.h"
#include "rundown_test_support.h"
#include "store/rundown_file.h"

namespace velmora {
namespace {

using testing::Line;
using testing::linesOf;

TEST(ExampleFiles, RunningOrderImportsEveryLine) {
    const std::string path = std::string(VELMORA_TEST_DATA) + "/../../examples/running-order.csv";
    const Rundown::ImportResult result = Rundown::readFile(path);
    const std::vector<Line> expected = {
        {"Doors and welcome", 300, "Mara Lind", "Lights down at 09:00 sharp", "09:00"},
        {"Keynote: Building for the long run", 1500, "Dr. Ana Okafor",
         "Mic 2. Slides on the left screen; clicker on the lectern.", "09:05"},
        {"Questions", 600, "", "Runners with two hand mics", "09:30"},
        {"Panel: \"What we got wrong\"", 1800, "Three guests", "Four chairs and a side table", "09:40"},
        {"Coffee break", 1200, "", "Back at 10:30", "10:10"},
        {"Lightning talk: Tiny tools", 450, "Jonas Berg", "", "10:30"},
        {"Lightning talk: Sound checks that work", 450, "Priya Raman", "Bring the spare headset", ""},
        {"Closing words", 300, "Mara Lind", "", "10:50"},
    };
    EXPECT_EQ(linesOf(result.segments), expected);
    EXPECT_EQ(result.message, "Added 8 lines.");
}

} // namespace
} // namespace velmora
