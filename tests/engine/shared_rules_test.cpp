// The time rules checked against tests/data/time_rules.json, the table the browser page's tests
// read too: the page counts time on its own, so both must give the same texts, phases and numbers.

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/command.h"
#include "engine/timer_json.h"
#include "engine/timer_state.h"

namespace velmora {
namespace {

nlohmann::json table() {
    std::ifstream in(VELMORA_TEST_DATA "/time_rules.json");
    // An ASSERT can't be used in a function that returns a value, so a missing file is noted here
    // and the parse below then throws on the empty input.
    EXPECT_TRUE(in.good()) << "time_rules.json is missing";
    return nlohmann::json::parse(in);
}

TEST(SharedRules, TextsPhasesAndNumbersMatchTheTable) {
    // Held as a copy because at() refers into the temporary that table() returns.
    const nlohmann::json cases = table().at("cases");
    // Without this an empty table would pass, as the loop would check nothing.
    ASSERT_FALSE(cases.empty());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.at("name").get<std::string>());
        const std::optional<TimerState> read = timerStateFromJson(row.at("state"));
        ASSERT_TRUE(read);
        const TimerState& s = *read;
        const double at = row.at("at").get<double>();
        EXPECT_EQ(s.text(at), row.at("text").get<std::string>());
        EXPECT_EQ(toString(s.phase(at)), row.at("phase").get<std::string>());
        EXPECT_NEAR(s.remaining(at), row.at("remaining").get<double>(), 1e-6);
        EXPECT_NEAR(s.progress(at), row.at("progress").get<double>(), 1e-6);
        EXPECT_NEAR(s.overUnder(at), row.at("overUnder").get<double>(), 1e-6);
        const nlohmann::json& schedule = row.at("schedule");
        const std::optional<std::string> got = s.scheduleText(at);
        // A null in the table means no schedule text at all. In the other case a missing text is
        // compared as "(none)", so the failure shows it instead of reading an empty optional.
        if (schedule.is_null())
            EXPECT_FALSE(got) << *got;
        else
            EXPECT_EQ(got.value_or("(none)"), schedule.get<std::string>());
    }
}

TEST(SharedRules, MessagesAreCutByCharactersAsTheTableSays) {
    const nlohmann::json rows = table().at("characters");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at("name").get<std::string>());
        // The expected text is built from whole repeats of the unit, so a cut that lands inside a
        // unit or keeps a different number of them fails.
        const std::string unit = row.at("unit").get<std::string>();
        std::string text, kept;
        for (int i = 0; i < row.at("repeat").get<int>(); ++i)
            text += unit;
        for (int i = 0; i < row.at("kept").get<int>(); ++i)
            kept += unit;
        // The message goes through JSON text and apply, so the result is the same check whichever
        // of the two steps does the cutting.
        const std::optional<Command> command =
            Command::fromJson(nlohmann::json{{"op", "message"}, {"text", text}}.dump());
        ASSERT_TRUE(command);
        TimerState s;
        s.apply(*command, 1'750'000'000);
        EXPECT_EQ(s.message, kept);
    }
}

} // namespace
} // namespace velmora
