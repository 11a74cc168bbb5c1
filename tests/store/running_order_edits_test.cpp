// Running-order edits through the Store: lines named by id, the loaded line kept loaded, the clock
// untouched, and the line cap checked for every way a line comes in.
#include <gtest/gtest.h>

#include "store_test_support.h"

namespace velmora {
namespace {

using test::Harness;

// The id is left as Segment makes it, so a test that needs a certain id, or many different ones,
// sets it afterwards.
Segment line(const std::string& title, std::int64_t seconds = 60) {
    Segment made;
    made.title = title;
    made.seconds = seconds;
    made.speaker = title + " speaker";
    return made;
}

// Joins the titles without a separator, so with one-letter titles the whole order reads as one
// word, such as "XABCD".
std::string titles(const Store& store) {
    std::string joined;
    for (const Segment& each : store.state().segments)
        joined += each.title;
    return joined;
}

// Each test starts from the four lines A to D with B, at index 1, loaded and running, so edits
// before, at and after the loaded line can be tried.
class StoreEdits : public ::testing::Test {
protected:
    void SetUp() override {
        Store& store = h.open();
        for (const char* title : {"A", "B", "C", "D"})
            ASSERT_EQ(store.addLine(line(title)), Store::Edit::done);
        store.send(Command::load(1)); // B
        store.send(Command::start());
        // Taken after the start, because running is one of the fields that expectClockKept
        // compares with this copy.
        before = store.state();
    }
    Store& store() { return *h.store; }
    // The reference points into the store's current list, so callers copy an id before an edit
    // that shifts or removes lines.
    const Uuid& id(std::size_t at) { return store().state().segments[at].id; }
    std::string loaded() {
        const TimerState& s = store().state();
        // Goes through index and not through the title field: once X stands at 0, B sits at 2, and
        // an index left at 1 would name A here.
        return s.hasLoadedLine() ? s.segments[std::size_t(s.index)].title : "";
    }
    // The clock and the timer's other fields are never touched by an edit.
    void expectClockKept() {
        const TimerState& s = store().state();
        EXPECT_EQ(s.running, before.running);
        EXPECT_EQ(s.startedAt, before.startedAt);
        EXPECT_EQ(s.duration, before.duration);
        // An edit of the list must leave rev alone as well, not only the running clock.
        EXPECT_EQ(s.rev, before.rev);
    }

    Harness h;
    TimerState before;
};

TEST_F(StoreEdits, EachEditKeepsTheLoadedLineAndTheClock) {
    const Uuid a = id(0), b = id(1), c = id(2), d = id(3);

    ASSERT_EQ(store().insertLine(0, line("X")), Store::Edit::done);
    EXPECT_EQ(titles(store()), "XABCD");
    EXPECT_EQ(loaded(), "B");

    Uuid copy;
    ASSERT_EQ(store().duplicateLine(a, &copy), Store::Edit::done);
    EXPECT_EQ(titles(store()), "XAABCD");
    // The original A is at 1 behind X, so its copy belongs at 2, right after it.
    EXPECT_EQ(id(2), copy);
    EXPECT_NE(copy, a);
    EXPECT_EQ(loaded(), "B");

    // In XAABCD, B is at 3 and D at 5. The ids are passed as D, B on purpose, to show that the
    // order of the argument does not count.
    ASSERT_EQ(store().moveLines({d, b}, 0), Store::Edit::done);
    EXPECT_EQ(titles(store()), "BDXAAC") << "moved lines keep their order in the list";
    EXPECT_EQ(loaded(), "B");

    // The list before this is B, D, X, A, the copy of A, C. The A that stays is the copy, so the
    // id in a names no line any more, which the missing checks below rely on.
    ASSERT_EQ(store().removeLines({c, a}), Store::Edit::done);
    EXPECT_EQ(titles(store()), "BDXA");
    EXPECT_EQ(loaded(), "B");
    expectClockKept();

    // Undo's way back: the removed line goes back where it stood, under its own id.
    Segment old = line("C");
    old.id = c;
    ASSERT_EQ(store().insertLine(2, old), Store::Edit::done);
    EXPECT_EQ(titles(store()), "BDCXA");
    EXPECT_EQ(store().insertLine(0, old), Store::Edit::unchanged) << "an id is never in the list twice";

    EXPECT_EQ(store().removeLines({a}), Store::Edit::missing);
    EXPECT_EQ(store().duplicateLine(a), Store::Edit::missing);
    EXPECT_EQ(store().replaceLine(line("gone")), Store::Edit::missing);
    EXPECT_EQ(store().moveLines({a}, 0), Store::Edit::missing);
    expectClockKept();
}

TEST_F(StoreEdits, ReplacingTheLoadedLineShowsItsTitleAndSpeakerAtOnce) {
    // The copy keeps B's id, which is how replaceLine finds the line to change.
    Segment edited = store().state().segments[1];
    edited.title = "Bee";
    edited.speaker = "Ana";
    edited.seconds = 900;
    ASSERT_EQ(store().replaceLine(edited), Store::Edit::done);
    EXPECT_EQ(store().state().segments[1], edited);
    EXPECT_EQ(store().state().title, "Bee");
    EXPECT_EQ(store().state().speaker, "Ana");
    EXPECT_EQ(store().state().duration, before.duration) << "a new length waits for the next load";
    EXPECT_EQ(store().replaceLine(edited), Store::Edit::unchanged);

    Segment other = store().state().segments[2];
    other.title = "Sea";
    ASSERT_EQ(store().replaceLine(other), Store::Edit::done);
    EXPECT_EQ(store().state().title, "Bee") << "another line leaves the screen alone";

    // With the loaded line gone, index falls to -1 and the title empties, but the run goes on.
    ASSERT_EQ(store().removeLines({edited.id}), Store::Edit::done);
    EXPECT_EQ(store().state().index, -1);
    EXPECT_EQ(store().state().title, "");
    EXPECT_TRUE(store().state().running);
}

// Every way in stops at 500 lines, whatever the list already holds; a batch that would pass the
// cap is refused whole.
TEST_F(StoreEdits, TheLineCapHoldsForEveryWayIn) {
    constexpr std::size_t cap = limits::longestRunningOrder;
    // Four lines are already there, so a batch of 496 just fits (4 + 496 = 500), while 497 and 500
    // must be refused.
    for (std::size_t batch : {std::size_t(1), std::size_t(2), std::size_t(100), cap - 4, cap - 3, cap}) {
        Harness fresh;
        Store& s = fresh.open(false);
        for (const char* title : {"A", "B", "C", "D"})
            s.addLine(line(title));
        std::vector<Segment> lines(batch, line("x"));
        // The vector holds copies of one line that share one id, and the list takes an id only
        // once.
        for (Segment& each : lines)
            each.id = Uuid::random();
        const bool fits = 4 + batch <= cap;
        EXPECT_EQ(s.roomFor(batch), fits) << batch;
        EXPECT_EQ(s.appendLines(lines), fits ? Store::Edit::done : Store::Edit::full) << batch;
        EXPECT_EQ(s.state().segments.size(), fits ? 4 + batch : 4) << batch;
    }

    Harness full;
    Store& s = full.open(false);
    // 499 lines and one more through addLine fill the list exactly, so every call after that is
    // tried right at the limit.
    std::vector<Segment> lines(cap - 1, line("x"));
    for (Segment& each : lines)
        each.id = Uuid::random();
    ASSERT_EQ(s.appendLines(lines), Store::Edit::done);
    ASSERT_EQ(s.addLine(line("last")), Store::Edit::done);
    const TimerState at = s.state();
    EXPECT_EQ(s.addLine(line("over")), Store::Edit::full);
    EXPECT_EQ(s.insertLine(0, line("over")), Store::Edit::full);
    EXPECT_EQ(s.duplicateLine(at.segments[0].id), Store::Edit::full);
    EXPECT_EQ(s.appendLines({line("over")}), Store::Edit::full);
    EXPECT_FALSE(s.roomFor(1));
    // Comparing the whole state shows that a refused edit leaves no partial change behind.
    EXPECT_EQ(s.state(), at);
}

} // namespace
} // namespace velmora
