// What the Control tab shows for a timer state, decided without any widget.
#include <string>

#include <gtest/gtest.h>

#include "ui/control_panel_model.h"

namespace velmora {
namespace {

// Builds a running order of count lines, 5 minutes each, with notes on the second only. An index
// of -1 stands for an order not yet started; hasLoadedLine guards the lookup, so the title then
// stays empty.
TimerState lines(int count, std::int64_t index) {
    TimerState s;
    for (int i = 0; i < count; ++i) {
        Segment seg;
        seg.title = "Line " + std::to_string(i + 1);
        seg.seconds = 300;
        seg.notes = i == 1 ? "Mic 2" : "";
        s.segments.push_back(seg);
    }
    s.index = index;
    if (s.hasLoadedLine())
        s.title = s.segments[std::size_t(index)].title;
    return s;
}

// Start and Pause are expected to be offered only when counting down or up; the length row goes
// with down alone and the until row with until alone.
TEST(ControlPanelModel, StartPauseAndTheRowsFollowTheMode) {
    struct Case {
        TimerMode mode;
        bool running;
        bool startEnabled;
        const char* startText;
        bool length;
        bool until;
    };
    const Case cases[] = {
        {TimerMode::down, false, true, "Start", true, false},
        {TimerMode::down, true, true, "Pause", true, false},
        {TimerMode::up, true, true, "Pause", false, false},
        {TimerMode::until, false, false, "Start", false, true},
        {TimerMode::clock, false, false, "Start", false, false},
    };
    for (const Case& c : cases) {
        TimerState s;
        s.mode = c.mode;
        s.running = c.running;
        const ControlPanelModel m = controlPanelModel(s);
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(m.startPauseEnabled, c.startEnabled);
        EXPECT_EQ(m.startPauseText.toStdString(), c.startText);
        EXPECT_EQ(m.lengthShown, c.length);
        EXPECT_EQ(m.untilShown, c.until);
    }
}

TEST(ControlPanelModel, BlackoutMessageAndColour) {
    struct Case {
        bool blackout;
        const char* message;
        const char* colour;
        const char* blackoutText;
        bool clear;
        // The expected place in the colour choices: 0 for the empty name, 1 for red, 4 for blue
        // and -1 when no choice matches.
        int choice;
    };
    // The blackout text names what a press would do, so it reads Show while blackout is on. Clear
    // depends on there being a message, whatever its colour.
    const Case cases[] = {
        {false, "", "", "Blackout", false, 0},
        {true, "Wrap up", "red", "Show", true, 1},
        {false, "Wrap up", "blue", "Blackout", true, 4},
        {false, "Wrap up", "purple", "Blackout", true, -1}, // a name from elsewhere picks nothing
        {false, "Wrap up", "Red", "Blackout", true, -1},    // names are exact
    };
    for (const Case& c : cases) {
        TimerState s;
        s.blackout = c.blackout;
        s.message = c.message;
        s.msgColor = c.colour;
        const ControlPanelModel m = controlPanelModel(s);
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(m.blackoutText.toStdString(), c.blackoutText);
        EXPECT_EQ(m.clearEnabled, c.clear);
        EXPECT_EQ(m.colourChoice, c.choice);
    }
}

TEST(ControlPanelModel, PositionTextAndNotes) {
    struct Case {
        int count;
        std::int64_t index;
        const char* position;
        const char* notes;
    };
    // index counts from 0 and the shown position from 1, so index 1 reads 2 of 3. That line is
    // also the only one with notes.
    const Case cases[] = {
        {3, -1, "Not started", ""},
        {3, 0, "1 of 3: Line 1", ""},
        {3, 1, "2 of 3: Line 2", "Mic 2"},
        {3, 2, "3 of 3: Line 3", ""},
    };
    for (const Case& c : cases) {
        const ControlPanelModel m = controlPanelModel(lines(c.count, c.index));
        SCOPED_TRACE(c.index);
        EXPECT_TRUE(m.orderShown);
        EXPECT_EQ(m.position.toStdString(), c.position);
        EXPECT_EQ(m.notes.toStdString(), c.notes);
    }
    // Without lines the order is hidden and both steps are off, rather than shown as not started.
    const ControlPanelModel empty = controlPanelModel(TimerState{});
    EXPECT_FALSE(empty.orderShown);
    EXPECT_FALSE(empty.previousEnabled);
    EXPECT_FALSE(empty.nextEnabled);
}

// Over every order of up to 12 lines and every position in it (not started included): Next is
// offered exactly when there is a line after the loaded one (the first line when none is loaded),
// Previous exactly when there is one before it, so neither ever points past either end.
TEST(ControlPanelModel, PreviousAndNextNeverPointPastEitherEnd) {
    // Counts from 1 to 12 with count + 1 positions each make 90 states.
    for (int count = 1; count <= 12; ++count) {
        for (std::int64_t index = -1; index < count; ++index) {
            const ControlPanelModel m = controlPanelModel(lines(count, index));
            SCOPED_TRACE(std::to_string(index) + " of " + std::to_string(count));
            // With index -1, next is 0 and offered, while previous is -1 and is not. With a single
            // line loaded at 0, next is 1, equal to count, so neither is offered.
            const std::int64_t next = index + 1;
            const std::int64_t previous = index - 1;
            EXPECT_EQ(m.nextEnabled, next >= 0 && next < count);
            EXPECT_EQ(m.previousEnabled, previous >= 0 && previous < count);
        }
    }
}

} // namespace
} // namespace velmora
