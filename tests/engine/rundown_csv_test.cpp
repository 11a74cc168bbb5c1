/*
 * Runs the CSV reader and writer of Rundown on short texts held mostly in tables. The text is
 * first split into characters, then one record is read from position 0 up to the first line break
 * outside quotes, giving the fields and the place where reading stopped. The last test writes a
 * field and reads it back, so the quoting on one side must match the unquoting on the other.
 */
#include "engine/rundown_csv.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/characters.h"
#include "engine/rundown.h"

namespace velmora {
namespace {

struct WalkCase {
    const char* name;
    std::string text;
    // Unset, a comma, a semicolon and a tab each split fields; set, only that one does, so "a,b;c"
    // with ";" gives "a,b" and "c".
    std::optional<std::string_view> separator;
    std::vector<std::string> fields;
    // Index of the line break that ended the record, or the character count when there was none.
    // Bytes would give other numbers: an e with a combining accent, a comma and an x are 3
    // characters but 5 bytes.
    std::size_t stop; // in characters
};

TEST(RundownCsv, WalksOneRecord) {
    const WalkCase cases[] = {
        {"empty text is one empty field", "", std::nullopt, {""}, 0},
        {"separators only", ",;\t", std::nullopt, {"", "", "", ""}, 3},
        {"chosen separator only", "a,b;c", std::string_view(";"), {"a,b", "c"}, 5},
        {"stops at LF", "a,b\nc", std::nullopt, {"a", "b"}, 3},
        {"stops at CR LF, one character", "a\r\nb", std::nullopt, {"a"}, 1},
        {"stops at a line separator", "a\u2028b", std::nullopt, {"a"}, 1},
        {"stops at NEL", "a\u0085b", std::nullopt, {"a"}, 1},
        {"quoted line break stays", "\"a\nb\",c\nd", std::nullopt, {"a\nb", "c"}, 7},
        {"quoted separator stays", "\"a;b\";c", std::nullopt, {"a;b", "c"}, 7},
        {"doubled quote inside quotes", "\"a\"\"b\"", std::nullopt, {"a\"b"}, 6},
        {"quote after content is text", "a\"b\",c", std::nullopt, {"a\"b\"", "c"}, 6},
        {"spaces before the opening quote are dropped", "  \"a\"", std::nullopt, {"a"}, 5},
        {"text after the closing quote joins", "\"a\" b,c", std::nullopt, {"a b", "c"}, 7},
        {"unclosed quote runs to the end", "\"a,b\nc", std::nullopt, {"a,b\nc"}, 6},
        {"invalid bytes are text, never a break", "a\xFF\xC2,b", std::nullopt, {"a\xFF\xC2", "b"}, 5},
        {"combining accent stays on its letter", "e\xCC\x81,x", std::nullopt, {"e\xCC\x81", "x"}, 3},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Rundown::Scan scan = Rundown::scan(characters(c.text), 0, c.separator, true);
        EXPECT_EQ(scan.fields, c.fields);
        EXPECT_EQ(scan.stop, c.stop);
    }
}

TEST(RundownCsv, CollectsOnlyTheKeptFieldsButCountsThemAll) {
    const std::vector<std::string_view> all = characters("a,\"b\",c,d\ne");
    std::vector<std::string> texts;
    std::size_t count = 0;
    // The 2 is how many fields get their text: later ones are still reported, but empty, so the
    // callback sees indexes 0 to 3. Quotes count as characters too, which puts the line feed at 9.
    const std::size_t stop = Rundown::Csv::walk(
        all, 0, all.size(), std::nullopt, true, 2,
        [&](std::size_t index, std::string&& text) {
            texts.push_back(std::move(text));
            count = index + 1;
        },
        Rundown::Csv::ignoreSeparator);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "", ""}));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(stop, 9u);
}

TEST(RundownCsv, WritesFieldsThatReadBackWhole) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"plain", "Keynote", "Keynote"},
        {"semicolon and tab stay bare", "a;b\tc", "a;b\tc"},
        {"comma", "a, b", "\"a, b\""},
        {"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line feed", "a\nb", "\"a\nb\""},
        {"carriage return", "a\rb", "\"a\rb\""},
        {"NEL", "a\u0085b", "\"a\u0085b\""},
        {"line separator", "a\u2028b", "\"a\u2028b\""},
        {"paragraph separator", "a\u2029b", "\"a\u2029b\""},
        {"invalid bytes are no line break", "a\xC2\xFF", "a\xC2\xFF"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        Rundown::Csv::appendField(line, c.text);
        EXPECT_EQ(line, c.written);
        // Followed by a second field, it reads back as the same two fields with the comma
        // separator (the one the export uses).
        line += ',';
        Rundown::Csv::appendField(line, "next");
        // A semicolon is written bare, so the reader has to be told to split on commas alone; with
        // the separator unset, "a;b" would come back as two fields.
        const Rundown::Scan back = Rundown::scan(characters(line), 0, std::string_view(","), true);
        EXPECT_EQ(back.fields, (std::vector<std::string>{c.text, "next"}));
    }
}

} // namespace
} // namespace velmora
