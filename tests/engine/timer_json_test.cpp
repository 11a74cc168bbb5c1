/*
 * Checks how a timer state is written as JSON and read back. read() parses a text into a state,
 * and roundTrip() encodes a state and hands the result to read(). Writing is strict: the key order
 * is fixed, and a number that is not finite yields no text. Reading is tolerant and puts defaults
 * in place of bad values, except that one bad line empties the whole line list and one bad entry
 * the whole report.
 */
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/timer_json.h"
#include "test_support.h"

namespace velmora {
namespace {

using nlohmann::json;
using test::cmd;
using test::line;

// The quarter second is exact in binary, so instants built from T keep a fraction that a
// whole-second format would lose.
constexpr double T = 1'750'000'000.25;

// Malformed JSON throws from parse. A refused document is reported with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the default state lets the caller carry
// on.
TimerState read(const std::string& text) {
    auto state = timerStateFromJson(json::parse(text));
    EXPECT_TRUE(state);
    return state.value_or(TimerState{});
}

// Pass only states whose numbers are finite: encodeState() gives no text for others, and the
// result is dereferenced here.
TimerState roundTrip(const TimerState& s) {
    auto encoded = encodeState(s);
    EXPECT_TRUE(encoded);
    return read(*encoded);
}

// A state that has been through most operations: lines with and without actual times, a report,
// texts that need escaping, fractional instants.
TimerState busyState() {
    TimerState s;
    s.segments = {line("Opening \"remarks\"", 300, "Ana\tB.", "9:00"), line("Keynote, part 1\n2", 2700),
                  line("Caf\xC3\xA9 \xF0\x9F\x98\x80", 60, "", "")};
    // Set directly because line() takes no notes. The backslash is one more character the writer
    // has to escape.
    s.segments.edit()[1].notes = "Mic \\ check";
    // The order matters: the first line is started and then left by the second next, which gives
    // it an actual time, while the third line is never reached and stays without one.
    s.apply(cmd("next"), T);
    s.apply(cmd("start"), T + 0.5);
    s.apply(cmd("next"), T + 333.125);
    s.apply(cmd("start"), T + 334);
    s.apply(cmd("message", std::string("Wrap up \xE2\x80\x93 now")), T + 335);
    s.apply(cmd("msgcolor", std::string("red")), T + 336);
    s.apply(cmd("flash", 1), T + 337);
    s.apply(cmd("warn", 90.5), T + 338);
    s.apply(cmd("blackout", 1), T + 339);
    s.apply(cmd("showsec", 0), T + 340);
    s.apply(cmd("schedule", 1), T + 341);
    s.apply(cmd("auto", 1), T + 342);
    // 0.1 has no exact binary form, so it survives a round trip only if enough digits are written.
    s.apply(cmd("add", 0.1), T + 343);
    s.tick(T + 400, nullptr);
    return s;
}

TEST(TimerJson, RoundTripsStatesTheOperationsProduce) {
    std::vector<TimerState> states = {TimerState{}, busyState()};
    TimerState until;
    until.apply(cmd("until", T + 1000.75), T);
    states.push_back(until);
    TimerState up = busyState();
    up.apply(cmd("mode", std::string("up")), T + 500);
    up.apply(cmd("start"), T + 501);
    states.push_back(up);
    // Removing and moving lines after the report exists checks that an edited list, with its
    // shifted positions, is still saved and read unchanged.
    TimerState cut = busyState();
    cut.removeSegments({0});
    cut.moveSegments({1}, 0);
    states.push_back(cut);
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        // Compares with the very object that was encoded. A second busyState() would not be equal,
        // because its lines carry new random ids.
        EXPECT_EQ(roundTrip(states[i]), states[i]);
    }
}

TEST(TimerJson, WritesAll25KeysInOrderAndUpperCaseIds) {
    TimerState s = busyState();
    std::string text = *encodeState(s);
    // ordered_json keeps the keys as they stand in the text; plain json would sort them and hide a
    // wrong order.
    auto doc = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (auto& [k, v] : doc.items())
        keys.push_back(k);
    const std::vector<std::string> expected = {
        "mode",     "duration",     "running",  "startedAt",   "banked",    "warnAt",   "dangerAt",
        "title",    "message",      "flash",    "segments",    "index",     "autoNext", "rev",
        "blackout", "msgColor",     "targetAt", "showSeconds", "showClock", "showNext", "showSchedule",
        "chime",    "autoSchedule", "speaker",  "log"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(doc["mode"], "down");
    // Whole numbers of type double are written with ".0", so a reader can tell them from true
    // integers such as index.
    EXPECT_TRUE(doc["index"].is_number_integer());
    EXPECT_TRUE(doc["duration"].is_number_float());
    // Upper-case 8-4-4-4-12 hexadecimal groups of a random (version 4) identifier.
    auto upperUuid = [](const std::string& id) {
        // Position 14 is the first digit of the third group, after 8 + 1 + 4 + 1 characters; it
        // holds the version.
        if (id.size() != 36 || id[14] != '4')
            return false;
        for (std::size_t i = 0; i < id.size(); ++i) {
            bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            bool digit = (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'A' && id[i] <= 'F');
            if (hyphen ? id[i] != '-' : !digit)
                return false;
        }
        return true;
    };
    for (auto& segment : doc["segments"])
        EXPECT_TRUE(upperUuid(segment["id"].get<std::string>()));
    for (auto& entry : doc["log"]) {
        EXPECT_TRUE(upperUuid(entry["id"].get<std::string>()));
        // The six members are id, title, speaker, planned, actual and endedAt; the reader needs
        // them all.
        EXPECT_EQ(entry.size(), 6u);
    }
    // A line without an actual time has no "actual" key at all.
    EXPECT_FALSE(doc["segments"][2].contains("actual"));
    EXPECT_TRUE(doc["segments"][0].contains("actual"));
    // No spaces or line breaks outside strings.
    EXPECT_EQ(text.find(": "), std::string::npos);
    // The second title does contain a line break, so this also shows that it was escaped and not
    // copied raw.
    EXPECT_EQ(text.find("\n"), std::string::npos);
}

TEST(TimerJson, ReadsToleratingBadValuesKeyByKey) {
    EXPECT_EQ(read("{}"), TimerState{});

    // A wrong type or an unknown mode costs only its own key: the text "600x" leaves duration at
    // its default of 600, while warnAt beside it is still read, even though 90 is written as an
    // integer.
    TimerState s = read(R"({"mode":"sideways","duration":"600x","warnAt":90,"title":7,"running":1,
                            "chime":false,"rev":12.0,"index":0.5,"showClock":null,"flash":true})");
    EXPECT_EQ(s.mode, TimerMode::down);
    EXPECT_EQ(s.duration, 600);
    EXPECT_EQ(s.warnAt, 90);
    EXPECT_EQ(s.title, "");
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.chime);
    EXPECT_EQ(s.rev, 12);   // a float with an exact integer value counts
    EXPECT_EQ(s.index, -1); // 0.5 is no integer
    EXPECT_FALSE(s.showClock);
    EXPECT_TRUE(s.flash);

    // Only an object can be a state; any other top-level value gives no result, not a default
    // state.
    EXPECT_FALSE(timerStateFromJson(json::parse("[]")));
    EXPECT_FALSE(timerStateFromJson(json::parse("\"state\"")));
    EXPECT_FALSE(timerStateFromJson(json::parse("null")));
}

TEST(TimerJson, IndexMustNameALine) {
    const char* lines = R"("segments":[{"title":"A"},{"title":"B"},{"title":"C"}])";
    EXPECT_EQ(read(std::string("{") + lines + R"(,"index":3})").index, -1);
    EXPECT_EQ(read(std::string("{") + lines + R"(,"index":2})").index, 2);
    EXPECT_EQ(read(std::string("{") + lines + R"(,"index":-2})").index, -1);
    EXPECT_EQ(read(R"({"index":0})").index, -1);
}

// Inside an object each bad field falls back alone, so even {} counts as a line. An element that
// is no object, like the 5 below, discards its sound neighbours too.
TEST(TimerJson, SegmentsAreAllOrNothingButEachFieldTolerant) {
    TimerState s = read(R"({"segments":[{"title":"A","seconds":"x","actual":null},{"id":"nope"},{}]})");
    ASSERT_EQ(s.segments.size(), 3u);
    EXPECT_EQ(s.segments[0].title, "A");
    EXPECT_EQ(s.segments[0].seconds, 0);
    EXPECT_FALSE(s.segments[0].actual);
    EXPECT_NE(s.segments[1].id, s.segments[2].id); // fresh ids where none could be read
    auto lower = read(R"({"segments":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e"}]})");
    // Lower-case ids are accepted and keep their value; only the spelling changes to upper case.
    EXPECT_EQ(lower.segments[0].id.text(), "0F8FAD5B-D9CB-469F-A165-70867728950E");

    EXPECT_TRUE(read(R"({"segments":[{"title":"A"},5]})").segments.empty());
    EXPECT_TRUE(read(R"({"segments":{"title":"A"}})").segments.empty());
}

TEST(TimerJson, OneIncompleteReportEntryEmptiesTheReportOnly) {
    const char* good =
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"A","speaker":"","planned":300,"actual":301.5,"endedAt":5})";
    const char* noEnd =
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"A","speaker":"","planned":300,"actual":301.5})";
    TimerState ok = read(std::string(R"({"title":"T","log":[)") + good + "]}");
    ASSERT_EQ(ok.log.size(), 1u);
    EXPECT_EQ(ok.log[0].actual, 301.5);
    TimerState bad = read(std::string(R"({"title":"T","log":[)") + good + "," + noEnd + "]}");
    EXPECT_TRUE(bad.log.empty());
    EXPECT_EQ(bad.title, "T");
    // Unlike a line, a report entry gets no fresh id when its own cannot be read; the entry counts
    // as broken.
    TimerState badId =
        read(R"({"log":[{"id":"x","title":"A","speaker":"","planned":1,"actual":1,"endedAt":1}]})");
    EXPECT_TRUE(badId.log.empty());
}

TEST(TimerJson, NumbersThatAreNotFiniteAreNeverWritten) {
    // Such a value could never be saved again, so a document holding one is not read at all.
    EXPECT_TRUE(json::parse(R"({"duration":1e400})", nullptr, false).is_discarded());

    // Infinity has to be set by hand, because the parser already refuses 1e400 as beyond the range
    // of double.
    TimerState broken;
    broken.duration = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeState(broken));
}

TEST(TimerJson, ReportFromAFileKeepsTheNewest500) {
    std::string entries;
    for (int i = 0; i < 520; ++i) {
        if (i)
            entries += ",";
        // Each entry needs a readable id, or the whole report would be emptied before the limit is
        // applied.
        entries += R"({"id":")" + Uuid::random().text() + R"(","title":"E)" + std::to_string(i) +
                   R"(","speaker":"","planned":1,"actual":1,"endedAt":1})";
    }
    TimerState s = read(R"({"log":[)" + entries + "]}");
    // Entries run from oldest to newest, so 520 less 500 drops E0 to E19 from the front. ASSERT
    // stops here on a wrong size, as front() needs a non-empty list.
    ASSERT_EQ(s.log.size(), 500u);
    EXPECT_EQ(s.log.front().title, "E20");
}

TEST(TimerJson, DeeplyNestedDocumentsDoNotCrash) {
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    auto parsed = json::parse(deep, nullptr, false);
    EXPECT_FALSE(timerStateFromJson(parsed));
    // Here the depth sits inside an object, so reading gets as far as the lines. The only element
    // is an array, which empties the list but not the document.
    std::string nested = R"({"segments":[)" + std::string(50000, '[') + std::string(50000, ']') + "]}";
    auto doc = json::parse(nested, nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    const auto state = timerStateFromJson(doc);
    ASSERT_TRUE(state); // the document is sound; only its lines are not lines
    EXPECT_TRUE(state->segments.empty());
}

TEST(JsonWriter, NumbersAndStrings) {
    // Exponents start at 1e21 and below 0.000001; between them the digits are written out. A whole
    // number gets ".0" so that it reads back as a float.
    const std::pair<double, const char*> numbers[] = {
        {42, "42.0"},
        {42.25, "42.25"},
        {0, "0.0"},
        {-3, "-3.0"},
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000.0"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {1750000000.123, "1750000000.123"},
        {-0.5, "-0.5"},
        {5e-324, "5e-324"},
    };
    for (auto [value, expected] : numbers) {
        EXPECT_EQ(jsonNumber(value), expected);
        EXPECT_EQ(json::parse(jsonNumber(value)).get<double>(), value);
    }
    std::string out;
    appendJsonString(out, std::string("a\"b\\c\n\x01\xFF\xC3\xA9", 10));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001\xEF\xBF\xBD\xC3\xA9\"");
}

} // namespace
} // namespace velmora
