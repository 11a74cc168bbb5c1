// Carrying a change of the running order over by line identity: what undo and redo rely on, with
// changes from browsers arriving in between.
#include "engine/line_changes.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace velmora {
namespace {

// One line per letter, the same line (same identity) wherever the letter appears.
class Lines {
public:
    std::vector<Segment> operator()(const std::string& letters) {
        std::vector<Segment> lines;
        for (char c : letters) {
            auto [it, added] = m_known.try_emplace(c);
            if (added) {
                it->second.title = std::string(1, c);
                it->second.seconds = 60;
            }
            lines.push_back(it->second);
        }
        return lines;
    }

private:
    std::map<char, Segment> m_known;
};

std::string titles(const std::vector<Segment>& lines) {
    std::string text;
    for (const Segment& line : lines)
        text += line.title;
    return text;
}

TEST(LineChanges, UndoAndRedoActOnTheirOwnLinesWhateverHappenedMeanwhile) {
    struct Case {
        const char* name;
        const char* before; // the edit turned `before` into `after`
        const char* after;
        const char* current; // what the running order is at the undo
        const char* undone;
    };
    const Case cases[] = {
        {"remove, nothing since", "ABCD", "ACD", "ACD", "ABCD"},
        {"remove, a line added from a browser", "ABCD", "ACD", "ACDX", "ABCDX"},
        {"remove, lines moved since", "ABCD", "ACD", "DCA", "DCAB"},
        {"remove, its neighbour removed since", "ABC", "AC", "C", "BC"},
        {"remove of several apart", "ABCDE", "ACE", "ACE", "ABCDE"},
        {"remove of everything", "ABC", "", "", "ABC"},
        {"remove of everything, a new line since", "ABC", "", "X", "ABCX"},
        {"add, nothing since", "AB", "ABX", "ABX", "AB"},
        {"add, then moved and another added", "AB", "ABX", "XABY", "ABY"},
        {"add, then removed elsewhere", "AB", "ABX", "AB", "AB"},
        {"import of three", "AB", "ABXYZ", "ABXYZ", "AB"},
        {"duplicate", "ABC", "ABB'C", "ABB'C", "ABC"},
        {"move to the end", "ABCD", "BCDA", "BCDA", "ABCD"},
        {"move, a line added since", "ABCD", "BCDA", "BXCDA", "AXBCD"},
        {"move, a moved line removed since", "ABCD", "BCDA", "BCD", "BCD"},
        {"two lines moved up", "ABCDE", "DEABC", "DEABC", "ABCDE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines;
        // "B'" is a line of its own (a copy has its own identity): spelled with a letter here.
        auto spell = [](std::string text) {
            std::string out;
            for (std::size_t i = 0; i < text.size(); ++i)
                out += (i + 1 < text.size() && text[i + 1] == '\'') ? char(text[i++] + 32) : text[i];
            return out;
        };
        const auto before = lines(spell(c.before));
        const auto after = lines(spell(c.after));
        const auto current = lines(spell(c.current));
        const auto undone = carryOver(current, after, before);
        EXPECT_EQ(titles(undone), spell(c.undone));
        // Redo straight after the undo gives the running order of before the undo.
        if (std::string(c.current) == c.after) {
            EXPECT_EQ(titles(carryOver(undone, before, after)), titles(current));
        }
    }
}

TEST(LineChanges, AChangedLineGetsBackOnlyWhatTheEditChangedAndNobodyChangedSince) {
    Lines lines;
    std::vector<Segment> before = lines("AB");
    std::vector<Segment> after = before;
    after[0].title = "Keynote";
    after[0].seconds = 1200;

    std::vector<Segment> current = after;
    current[0].seconds = 900;   // changed from a browser since
    current[0].notes = "Mic 2"; // added from a browser since
    const auto undone = carryOver(current, after, before);
    ASSERT_EQ(undone.size(), 2u);
    EXPECT_EQ(undone[0].title, "A");
    EXPECT_EQ(undone[0].seconds, 900);
    EXPECT_EQ(undone[0].notes, "Mic 2");
    EXPECT_EQ(undone[0].id, before[0].id);

    // A line removed since stays removed: undoing a change brings nothing back.
    EXPECT_EQ(titles(carryOver(lines("B"), after, before)), "B");
}

} // namespace
} // namespace velmora
