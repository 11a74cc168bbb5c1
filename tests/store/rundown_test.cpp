/*
 * Pins down how running-order text becomes timed lines and how those lines are written out again.
 * The tests build upwards: one typed length, then fields within a record, records within a text,
 * the choice of separator, whole-file parsing with its skipped-row report, and lastly export and
 * reading the export back. Most are tables of small case structs run through a loop that prints
 * the input or the case name on failure. Parsed segments are compared as Line values through
 * linesOf, because ids differ from one parse to the next. The locale test alone changes
 * process-wide state, and it puts the locale back for the tests that follow.
 */
#include "engine/rundown.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/characters.h"
#include "rundown_test_support.h"

namespace velmora {
namespace {

using testing::Line;
using testing::linesOf;
using testing::segmentOf;

// An expected value of nullopt means the text is refused, which is different from 0, a length that
// was read and happens to be zero.
struct SecondsCase {
    const char* text;
    std::optional<std::int64_t> expected;
};

TEST(RundownSeconds, ReadsTypedLengths) {
    // The total may reach 360000 seconds and no more, so "100:00:00" passes and "100:00:01" fails.
    // Parts may exceed 59: "5999:60" is 359940 + 60, exactly the limit. A part after a colon has a
    // bound of its own as well, since "0:100000" is refused although 100000 seconds would fit the
    // total. Bounds apply to the value and not to the number of digits, as the row with many
    // leading zeros shows.
    const SecondsCase cases[] = {
        {"10", 600},
        {" 7:30 ", 450},
        {"1:00:00", 3600},
        {"1:02:03", 3723},
        {"1:2", 62},
        {"0:75", 75},
        {"6000", 360000},
        {"6000.5", std::nullopt},
        {"100:00:00", 360000},
        {"100:00:01", std::nullopt},
        {"5999:60", 360000},
        {"0", 0},
        {"0:00", 0},
        {"7.5", 450},
        {"0.01", 1},
        {"0.008", 0},
        {"1e1", 600},
        {"0x10", 960},
        {"+5", 300},
        {"+0:05", 5},
        {"0:99999", 99999},
        {"0:100000", std::nullopt},
        {"00000000000000000000001:00", 60},
        {"\t10\u00A0", 600},     // tab and no-break space are whitespace
        {"\u200310\u3000", 600}, // em space, ideographic space
        {"", std::nullopt},
        {"  \t ", std::nullopt},
        {"\n10", std::nullopt}, // line breaks are not trimmed, and strtod must not skip them
        {"10\n", std::nullopt},
        {"7,5", std::nullopt},
        {"7 min", std::nullopt},
        {"7 : 30", std::nullopt},
        {"7:", std::nullopt},
        {":30", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1:a", std::nullopt},
        {"1:+", std::nullopt},
        {"1:3.5", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
        {"\u0663", std::nullopt}, // Arabic-Indic three: digits are ASCII only
    };
    for (const SecondsCase& c : cases) {
        EXPECT_EQ(Rundown::seconds(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

// The sign itself has to be looked for. "-0" and "0:-5" show why: the first has a value that is
// not below zero, and in the second the minus stands in a later part.
TEST(RundownSeconds, RefusesEveryMinusSignEvenOnZero) {
    for (const char* text : {"-5", "-0:05", "0:-5", "-0", "-0.0", "-0:00", "1:-0:00"}) {
        EXPECT_EQ(Rundown::seconds(text), std::nullopt) << text;
    }
    // 1e-1 is 0.1 minutes, which is 6 seconds.
    EXPECT_EQ(Rundown::seconds("1e-1"), 6); // a minus in the exponent is no sign
}

// The browser page reads typed lengths by itself; tests/data/time_rules.json holds the cases both
// must agree on.
TEST(RundownSeconds, AgreesWithTheSharedTable) {
    // VELMORA_TEST_DATA must expand to a string literal, because it is joined to the file name at
    // compile time.
    std::ifstream in(VELMORA_TEST_DATA "/time_rules.json");
    ASSERT_TRUE(in.good());
    const nlohmann::json rows = nlohmann::json::parse(in).at("typedLengths");
    // Without this check an empty table would run the loop zero times and the test would pass
    // having compared nothing.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const std::string text = row.at(0).get<std::string>();
        // A row is a pair of the typed text and its seconds, with null for a text that must be
        // refused.
        const std::optional<std::int64_t> expected =
            row.at(1).is_null() ? std::nullopt : std::optional<std::int64_t>(row.at(1).get<std::int64_t>());
        EXPECT_EQ(Rundown::seconds(text), expected) << '"' << text << '"';
    }
}

// strtod takes its decimal point from the process locale, so under a German one it would stop at
// the dot in "7.5" and accept "7,5". The test switches to such a locale, checks that neither
// happens, and switches back.
TEST(RundownSeconds, ReadsDecimalPointWhateverTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    // The same locale is spelled differently from system to system, and setlocale returns null for
    // a name it does not know, so the first one accepted wins.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    }
    std::string built;
    if (!comma) {
        // Build a German locale of our own when none is installed (glibc reads LOCPATH first).
        char folder[] = "/tmp/velmora-locale-XXXXXX";
        // mkdtemp writes the final name over the X characters, which is why folder is a writable
        // array and not a pointer to a literal.
        if (::mkdtemp(folder)) {
            built = folder;
            // An output name with a slash makes localedef write into that folder instead of the
            // system's locale archive. The last part of the path has to match the name given to
            // setlocale below.
            std::string command =
                std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 2>/dev/null";
            if (std::system(command.c_str()) == 0) {
                ::setenv("LOCPATH", folder, 1);
                if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
                    comma = "de_DE.UTF-8";
            }
        }
    }
    ASSERT_TRUE(comma) << "no locale with a decimal comma could be found or built";
    EXPECT_EQ(Rundown::seconds("7.5"), 450);
    EXPECT_EQ(Rundown::seconds("7,5"), std::nullopt);
    // The locale belongs to the whole process, so leaving the comma locale active would change
    // number handling in later tests.
    std::setlocale(LC_ALL, previous.c_str());
    if (!built.empty()) {
        ::unsetenv("LOCPATH");
        std::filesystem::remove_all(built);
    }
}

// Positions count characters, not bytes: a is 0, the line break is 5 and d is 6. The third
// argument names the one separator to split at, or nullopt for any of them; the fourth says
// whether a line break ends the scan.
TEST(RundownScan, ReadsFieldsAndSeparatorsUpToTheLineBreak) {
    const std::string text = "a;b,c\r\nd";
    const std::vector<std::string_view> all = characters(text);
    ASSERT_EQ(all.size(), 7u); // CR LF is one character

    // The stop is the index of the line break itself, so a caller has to step over it to reach the
    // next record at 6.
    const Rundown::Scan any = Rundown::scan(all, 0, std::nullopt, true);
    EXPECT_EQ(any.fields, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(any.separators, (std::vector<std::string_view>{";", ","}));
    EXPECT_EQ(any.stop, 5u);

    // With one separator named, the others are plain content, so the comma stays inside "b,c".
    const Rundown::Scan semicolon = Rundown::scan(all, 0, std::string_view(";"), true);
    EXPECT_EQ(semicolon.fields, (std::vector<std::string>{"a", "b,c"}));
    EXPECT_EQ(semicolon.separators, (std::vector<std::string_view>{";"}));

    // When line breaks do not end the scan they become part of the field, and the stop is the
    // number of characters.
    const Rundown::Scan whole = Rundown::scan(all, 0, std::nullopt, false);
    EXPECT_EQ(whole.fields, (std::vector<std::string>{"a", "b", "c\r\nd"}));
    EXPECT_EQ(whole.stop, 7u);

    const Rundown::Scan last = Rundown::scan(all, 6, std::nullopt, true);
    EXPECT_EQ(last.fields, (std::vector<std::string>{"d"}));
    EXPECT_EQ(last.stop, 7u);

    // Even no input gives one empty field, which keeps the fields one ahead of the separators.
    const Rundown::Scan empty = Rundown::scan({}, 0, std::nullopt, true);
    EXPECT_EQ(empty.fields, (std::vector<std::string>{""}));
    EXPECT_TRUE(empty.separators.empty());
}

struct ScanCase {
    const char* text;
    std::vector<std::string> fields;
};

// A quote opens a quoted part only while the field has no content; spaces before it do not count.
// Inside, a doubled quote stands for one quote, and separators and line breaks are text. What
// follows the closing quote is appended, so "ab"c reads as abc and the space after "spaced"
// survives. A tab in front of a quote is a separator here, not padding, hence the empty first
// field in the last row. A quote left open takes in everything up to the end.
TEST(RundownScan, HandlesQuotes) {
    const ScanCase cases[] = {
        {R"("a,b";c)", {"a,b", "c"}},
        {R"("say ""hi""",x)", {"say \"hi\"", "x"}},
        {R"(say "hi",x)", {"say \"hi\"", "x"}},  // a quote after content is ordinary
        {R"(   "spaced" ,x)", {"spaced ", "x"}}, // spaces before the opening quote are dropped
        {R"("ab"c,x)", {"abc", "x"}},
        {"\"line\nbreak\",x\ny", {"line\nbreak", "x"}},
        {"\"never closed,x\ny", {"never closed,x\ny"}},
        {R"(x,"",y)", {"x", "", "y"}},
        {R"(x,"""",y)", {"x", "\"", "y"}},
        {"\t\"tabbed\",x", {"", "tabbed", "x"}},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(Rundown::scan(characters(c.text), 0, std::nullopt, true).fields, c.fields) << c.text;
    }
}

// The choice of separator depends on this: counting the two quoted commas would let them outvote
// the single semicolon.
TEST(RundownScan, QuotedSeparatorsAreNotCounted) {
    const Rundown::Scan result = Rundown::scan(characters(R"("a,b,c";d)"), 0, std::nullopt, false);
    EXPECT_EQ(result.separators, (std::vector<std::string_view>{";"}));
}

// The expected records are raw slices of the text: quotes are still in place and the closing line
// break is left off.
struct RecordsCase {
    const char* text;
    std::vector<std::string_view> expected;
};

// A line break ends a record and does not begin another, so "a\nb\n" has two records, "\n" has one
// empty record and the empty text has none.
TEST(RundownRecords, SplitsAtLineBreaksOutsideQuotes) {
    const RecordsCase cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a", "b"}}, // CR LF is one line break, not an empty line
        {"a\rb\u2028c\u0085d\u2029e\vf\fg", {"a", "b", "c", "d", "e", "f", "g"}},
        {"\"x\ny\",1\nz", {"\"x\ny\",1", "z"}},
        {"\"open\nrest\nmore", {"\"open\nrest\nmore"}},
    };
    for (const RecordsCase& c : cases) {
        EXPECT_EQ(Rundown::records(c.text, std::nullopt), c.expected) << c.text;
    }
}

// The same text makes two records or one, so the separator has to be settled before a file is cut
// into records.
TEST(RundownRecords, QuotesDependOnTheSeparator) {
    // With ";" as the separator the quote after "a," is ordinary text (the field has content), so the
    // line break ends the record; with any separator the quote opens a quoted part.
    const char* text = "a,\"b\nc\"";
    EXPECT_EQ(Rundown::records(text, std::string_view(";")), (std::vector<std::string_view>{"a,\"b", "c\""}));
    EXPECT_EQ(Rundown::records(text, std::nullopt), (std::vector<std::string_view>{"a,\"b\nc\""}));
}

// Nullopt stands for a line in which no separator occurs outside quotes.
struct SeparatorCase {
    const char* line;
    std::optional<std::string_view> expected;
};

// The first two rows differ by one comma: three commas beat two tabs, but two against two is a tie
// and goes to the tab. A semicolon likewise wins a tie with a comma and loses one to a tab.
TEST(RundownSeparator, PicksTheMostFrequentWithTabThenSemicolonOnTies) {
    const SeparatorCase cases[] = {
        {"a\tb\tc,d,e,f", ","},
        {"a\tb\tc,d,e", "\t"},
        {"a;b,c", ";"},
        {"a\t;b", "\t"},
        {"a;b;c,d,e,f\tg", ","},
        {R"("a,b,c";d)", ";"},
        {"plain text", std::nullopt},
        {"", std::nullopt},
    };
    for (const SeparatorCase& c : cases) {
        EXPECT_EQ(Rundown::separator(c.line), c.expected) << c.line;
    }
}

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Line> expected;
};

// A record becomes a line only if it has a title and a readable time above zero; a planned start
// that cannot be read costs the line nothing but that field. Title pieces around line breaks are
// trimmed, empty ones dropped and the rest joined with single spaces, while notes keep their inner
// breaks. The separator comes from the first line that is not blank, so in the "\t\t" case the
// semicolon is chosen and "x,y" stays whole.
TEST(RundownParse, ReadsLinesWithATitleAndATime) {
    const ParseCase cases[] = {
        {"header skipped",
         "Title,Time\r\nOpening,5\r\nKeynote,45:00\r\n",
         {{"Opening", 300}, {"Keynote", 2700}}},
        {"semicolon file keeps commas", "Intro, part 1;10\r\n", {{"Intro, part 1", 600}}},
        {"tab file keeps commas",
         "Title\tTime\nHello, world\t5\tAnn, Bo\n",
         {{"Hello, world", 300, "Ann, Bo"}}},
        {"all five columns", "Talk,7:30,Ann Lee,Mic 2,9:05\n", {{"Talk", 450, "Ann Lee", "Mic 2", "9:05"}}},
        {"extra columns ignored",
         "Talk,7:30,Ann,Notes,9:05,7:35,+0:05,more\n",
         {{"Talk", 450, "Ann", "Notes", "9:05"}}},
        {"quoted line break joins the title", "\"Part one\nPart two\",5\n", {{"Part one Part two", 300}}},
        {"title pieces trimmed", "\"  one \r\n\r\n\t two  \",5", {{"one two", 300}}},
        {"doubled quotes", "\"Say \"\"hi\"\"\",5", {{"Say \"hi\"", 300}}},
        {"quote inside a field", "Say \"hi\" now,5", {{"Say \"hi\" now", 300}}},
        {"spaces around a quoted field", "  \"Quoted, title\"  ,5", {{"Quoted, title", 300}}},
        {"fields trimmed", "Talk, 5 , Ann\u00A0, notes \t,\t9:30 ", {{"Talk", 300, "Ann", "notes", "9:30"}}},
        {"quoted line breaks trimmed from the ends",
         "Talk,\"\n5\n\",\"\nAnn\n\",\"x\r\ny\n\"",
         {{"Talk", 300, "Ann", "x\r\ny"}}},
        {"zero time skipped", "Break,0\nPause,0:00\nTalk,0:01\n", {{"Talk", 1}}},
        {"fraction below a second skipped", "Tiny,0.008\nSmall,0.01\n", {{"Small", 1}}},
        {"unreadable time skipped", "Talk,soon\nQ,ten\nR,\n", {}},
        {"empty title skipped", ",5\n  ,5\n\"\n\",5\n", {}},
        {"one field skipped", "Title only\n", {}},
        {"planned start that is no time of day dropped",
         "Talk,5,,,noon\nMore,5,,,25:00\nLast,5,,,9:30:15:00\n",
         {{"Talk", 300}, {"More", 300}, {"Last", 300}}},
        {"planned start kept as trimmed text",
         "Talk,5,,,  09:05 \nMore,5,,,9:ab:30\n",
         {{"Talk", 300, "", "", "09:05"}, {"More", 300, "", "", "9:ab:30"}}},
        {"blank lines", "\n\n  \t \nA,5\n\n\nB,6\n\n", {{"A", 300}, {"B", 360}}},
        {"first non-blank line sets the separator", "\t\t\nA;5;x,y\n", {{"A", 300, "x,y"}}},
        {"line without the file separator falls back to any",
         "Title\tTime\nA\t5\nB;6\nC,7\n",
         {{"A", 300}, {"B", 360}, {"C", 420}}},
        {"byte-order mark dropped",
         "\xEF\xBB\xBF"
         "A,5",
         {{"A", 300}}},
        {"Unicode line separator ends a line", "A,5\u2028B,6\u0085C,7", {{"A", 300}, {"B", 360}, {"C", 420}}},
        {"unbalanced quote swallows the rest", "A,5\n\"never closed,5\nB,6\n", {{"A", 300}}},
        {"combining accent stays with its letter",
         "Cafe\u0301,5,Zoe\u0308\n",
         {{"Cafe\u0301", 300, "Zoe\u0308"}}},
        {"decimal minutes", "A,7.5\nB,\"7,5\"\n", {{"A", 450}}},
        {"longest length", "A,100:00:00\nB,100:00:01\n", {{"A", 360000}}},
        {"empty text", "", {}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(linesOf(Rundown::parse(c.text)), c.expected) << c.name;
    }
}

// The marker decides how a length is read: "12:15:00 AM" is 15 minutes past midnight, 900 seconds,
// while "12:15:00" is twelve and a quarter hours, 44100. "2:05 PM" is 14:05, so 50400 + 300 =
// 50700. With a marker the hour must be 1 to 12 and the minutes need two digits, so "13:05 PM",
// "0:30 AM" and "9:5 PM" are dropped as starts, though their lines stay.
TEST(RundownParse, ReadsSpreadsheetTimeCellsAsPeopleMeantThem) {
    // Planned starts with seconds or AM/PM are stored in the 24-hour form; a length written as a
    // clock time with AM/PM is the time it shows after midnight. Everything else reads as typed.
    const ParseCase cases[] = {
        {"US sheet, long form", "Doors,12:15:00 AM,,,08:45:00 AM\n", {{"Doors", 900, "", "", "08:45"}}},
        {"short AM/PM start", "Talk,5,,,2:05 PM\n", {{"Talk", 300, "", "", "14:05"}}},
        {"AM/PM start with seconds", "Talk,5,,,2:05:00 PM\n", {{"Talk", 300, "", "", "14:05"}}},
        {"24-hour start with seconds", "Talk,5,,,14:05:00\n", {{"Talk", 300, "", "", "14:05"}}},
        {"seconds are dropped, not rounded", "Talk,5,,,14:05:59\n", {{"Talk", 300, "", "", "14:05"}}},
        {"midnight and noon",
         "A,5,,,12:00 AM\nB,5,,,12:30 PM\n",
         {{"A", 300, "", "", "00:00"}, {"B", 300, "", "", "12:30"}}},
        {"lower case and dots",
         "A,5,,,9:30 am\nB,5,,,9:30 p.m.\nC,5,,,9:30PM\n",
         {{"A", 300, "", "", "09:30"}, {"B", 300, "", "", "21:30"}, {"C", 300, "", "", "21:30"}}},
        {"plain h:mm stays as typed", "Talk,5,,,9:05\n", {{"Talk", 300, "", "", "9:05"}}},
        {"impossible clock times dropped",
         "A,5,,,13:05 PM\nB,5,,,0:30 AM\nC,5,,,9:61:00\nD,5,,,9:5 PM\n",
         {{"A", 300}, {"B", 300}, {"C", 300}, {"D", 300}}},
        {"AM/PM lengths",
         "A,12:15:00 AM\nB,01:02:03 AM\nC,12:07:30 AM\nD,2:05 PM\n",
         {{"A", 900}, {"B", 3723}, {"C", 450}, {"D", 50700}}},
        {"a length without AM/PM is a typed length", "A,12:15:00\nB,0:15:00\n", {{"A", 44100}, {"B", 900}}},
        {"midnight as a length is no length", "A,12:00:00 AM\n", {}},
        // The markers of other languages, after or before the time.
        {"German", "Talk,5,,,2:05:00 nachm.\n", {{"Talk", 300, "", "", "14:05"}}},
        {"Japanese after", "Talk,5,,,2:05:00 \u5348\u5f8c\n", {{"Talk", 300, "", "", "14:05"}}},
        {"Japanese before", "Talk,5,,,\u5348\u5f8c2:05:00\n", {{"Talk", 300, "", "", "14:05"}}},
        {"Chinese", "Talk,5,,,2:05:00 \u4e0b\u5348\n", {{"Talk", 300, "", "", "14:05"}}},
        {"Korean before with a space", "Talk,5,,,\uc624\ud6c4 2:05:00\n", {{"Talk", 300, "", "", "14:05"}}},
        {"Greek morning", "Talk,5,,,9:30 \u03c0.\u03bc.\n", {{"Talk", 300, "", "", "09:30"}}},
        {"a length in Japanese", "A,12:15:00 \u5348\u524d\n", {{"A", 900}}},
        {"an unknown word is no time", "Talk,5,,,2:05 later\n", {{"Talk", 300}}},
        {"a marker on both sides is no time", "Talk,5,,,PM 2:05 PM\n", {{"Talk", 300}}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(linesOf(Rundown::parse(c.text)), c.expected) << c.name;
    }
}

// Ids do not come from the content, since two identical lines get different ones, and they do not
// start over with the next parse either.
TEST(RundownParse, GivesEveryLineANewIdAndNoActualTime) {
    const std::vector<Segment> segments = Rundown::parse("A,5\nA,5\n");
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NE(segments[0].id, segments[1].id);
    EXPECT_FALSE(segments[0].actual.has_value());
    EXPECT_NE(Rundown::parse("A,5")[0].id, Rundown::parse("A,5")[0].id);
}

// Rows are the file's records counted from 1; a header (a first record without a readable time) and
// empty records are not reported, every other record without a line is.
TEST(RundownParse, ReportsTheRowsItSkips) {
    // Unreported records still count towards the row numbers: with a header in row 1, the bad
    // third record is row 3. A quoted line break does not add a row, so in "\"A\nB\",5\nC,x" the
    // bad record is row 2 although it sits on the third physical line.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> skipped;
        const char* sentence;
    } const cases[] = {
        {"header and blank lines", "Title,Time\r\n\r\nA,5\r\n,,,\r\nB,5\r\n", {}, "Added 2 lines."},
        {"one bad row", "Title,Time\nA,5\nB,soon\nC,5\n", {3}, "Added 2 lines. Row 3 was skipped."},
        {"two bad rows", "A,5\nB,0\nC,5\nD,-1\n", {2, 4}, "Added 2 lines. Rows 2 and 4 were skipped."},
        {"a bad first row after an empty one", "\nTitle,Time\nA,5\n", {}, "Added 1 line."},
        {"a quoted line break is one record", "\"A\nB\",5\nC,x\n", {2}, "Added 1 line. Row 2 was skipped."},
        {"a note without a separator",
         "A,5\nDoors open at nine\nB,5\n",
         {2},
         "Added 2 lines. Row 2 was skipped."},
    };
    for (const Case& c : cases) {
        // The second argument is the largest number of lines that may be accepted; these cases
        // stay far below it.
        const Rundown::Parsed parsed = Rundown::parseRows(c.text, 500);
        EXPECT_EQ(parsed.skippedRows, c.skipped) << c.name;
        EXPECT_EQ(Rundown::addedMessage(parsed.segments.size(), parsed.skippedRows), c.sentence) << c.name;
    }
    // The header is row 1 and good and bad rows alternate after it, so the bad ones are 3, 5 and
    // so on up to 27. That makes thirteen, of which the message names ten and counts the other
    // three.
    std::string many = "Title,Time\n";
    for (int i = 0; i < 13; ++i)
        many += "A,5\nB,?\n";
    EXPECT_EQ(Rundown::importBytes(many).message,
              "Added 13 lines. Rows 3, 5, 7, 9, 11, 13, 15, 17, 19, 21 and 3 more were skipped.");
}

// A file with more lines than any running order may hold is refused without reading it all.
TEST(RundownParse, StopsOnceTheLinesCannotFit) {
    std::string text;
    for (int i = 0; i < 65536; ++i)
        text += "Line,5\n";
    const Rundown::Parsed parsed = Rundown::parseRows(text, 500);
    EXPECT_TRUE(parsed.overLimit);
    // Lines accepted before the limit was hit are still returned, so a caller has to look at
    // overLimit and not just at the segments.
    EXPECT_EQ(parsed.segments.size(), 500u);
    // "Line,5\n" is 7 bytes, so this cuts the text after exactly 500 lines. A file that just fills
    // the limit is not over it.
    EXPECT_FALSE(Rundown::parseRows(text.substr(0, 500 * 7), 500).overLimit);
}

// Segments with and without an actual time go through the same seven columns. A field is quoted
// for a comma, a quote or a line break, but not for a semicolon or a tab, as "Bo; Cy" and
// "tab\there" show.
TEST(RundownExport, WritesTheExactText) {
    Segment timed = segmentOf({"Opening", 450, "Ann", "", "9:00"});
    // Fractions of a second are cut off, not rounded: 455.7 is written as 7:35, and the difference
    // of 5.7 as +0:05.
    timed.actual = 455.7;
    Segment quoted = segmentOf({"Say \"hi\", all", 3723, "Bo; Cy", "line 1\r\nline 2", ""});
    quoted.actual = 3723;
    Segment under = segmentOf({"Short", 600, "", "tab\there", ""});
    // The difference is taken before the fraction is cut: 530.2 - 600 is -69.8, written as -1:09.
    // Working from the shown 8:50 would give -1:10.
    under.actual = 530.2;
    Segment negative = segmentOf({"Odd", 60, "", "", ""});
    // A negative actual time is shown as 0:00, yet the difference still uses the real value: -3 -
    // 60 is -63, or -1:03.
    negative.actual = -3;
    const Segment plain = segmentOf({"Plain", 5, "", "", ""});

    const std::string expected =
        "Title,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n"
        "Opening,7:30,Ann,,9:00,7:35,+0:05\r\n"
        "\"Say \"\"hi\"\", all\",1:02:03,Bo; Cy,\"line 1\r\nline 2\",,1:02:03,+0:00\r\n"
        "Short,10:00,,tab\there,,8:50,-1:09\r\n"
        "Odd,1:00,,,,0:00,-1:03\r\n"
        "Plain,0:05,,,,,\r\n";
    const std::vector<Segment> segments{timed, quoted, under, negative, plain};
    EXPECT_EQ(Rundown::exportCSV(segments), expected);
    // The byte form differs from the text form only by the UTF-8 byte-order mark in front.
    EXPECT_EQ(Rundown::exportBytes(segments), "\xEF\xBB\xBF" + expected);
    EXPECT_EQ(Rundown::exportCSV({}), "Title,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n");
}

// The reader ends a record at these characters too, so any of them written without quotes would
// split one line into two when the file is read again.
TEST(RundownExport, QuotesEveryLineBreakSoTheLineStaysWhole) {
    const std::vector<Segment> segments{segmentOf({"A", 5, "cr\ronly", "nl\u2028sep", ""}),
                                        segmentOf({"B", 6, "lf\nonly", "vt\vff\fnel\u0085end", ""})};
    EXPECT_EQ(Rundown::exportCSV(segments),
              "Title,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n"
              "A,0:05,\"cr\ronly\",\"nl\u2028sep\",,,\r\n"
              "B,0:06,\"lf\nonly\",\"vt\vff\fnel\u0085end\",,,\r\n");
    EXPECT_EQ(linesOf(Rundown::parse(Rundown::exportCSV(segments))), linesOf(segments));
}

TEST(RundownExport, ReadsBackTheSameLines) {
    // The lengths sit on both sides of the change in format, from 3599 (59:59) to 3600 (1:00:00),
    // and reach the longest readable one, 360000. The exported header settles the comma as
    // separator for the whole file, so semicolons and tabs in unquoted fields come back as text.
    // The row titled "Title" is kept because its time can be read.
    const std::vector<Line> lines{
        {"Opening", 1, "Ann", "", "9:00"},
        {"Intro, part 1", 3599, "Smith, Jane", "Mic \"2\", then \"3\"", "09:05"},
        {"\"Quoted\" at the start", 3600, "\"Bo\"", "starts with a quote", "23:59"},
        {"Semi; colons; here", 360000, "Lee;Kim", "a;b;c", ""},
        {"Tabs\tinside", 59, "x\ty", "tab\tseparated\tnotes", "0:00"},
        {"Emoji 👩‍👩‍👧‍👦 family 🇫🇷", 600, "Zoë Ångström",
         "Café crème, s'il vous plaît", ""},
        {"Cafe\u0301 combining", 61, "Noe\u0308l", "line one\nline two\r\nline three", ""},
        {"Title", 300, "Time", "looks like the header", ""},
        {"Multi\u2028separator", 90, "", "para\u2029graph", ""},
        {"日本語のタイトル", 7200, "山田", "メモ、メモ", "18:30"},
    };
    std::vector<Segment> segments;
    for (const Line& line : lines) {
        segments.push_back(segmentOf(line));
        // Fills the last two exported columns, which reading has to ignore for the lines to match.
        segments.back().actual = 42.5;
    }
    // The index below is that of the "Multi" row, so it has to move along if rows are added or
    // removed above it.
    std::vector<Line> expected = lines;
    expected[8].title = "Multi separator"; // line breaks in a title become single spaces on reading

    // Goes through the byte form, so the byte-order mark and the decoding step are part of the
    // round trip.
    const std::optional<std::string> text = Rundown::decodeFile(Rundown::exportBytes(segments));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(linesOf(Rundown::parse(*text)), expected);
}

} // namespace
} // namespace velmora
