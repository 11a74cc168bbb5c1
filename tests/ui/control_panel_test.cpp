// The control panel: what each control sends, which keys act when, and what it shows of the state.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimeEdit>

#include "ui/adaptive_grid.h"
#include "ui/control_panel.h"
#include "ui/elided_text.h"
#include "ui_support.h"

namespace velmora {
namespace {

using test::noon;

Segment line(const std::string& title, std::int64_t seconds, const std::string& notes = {}) {
    Segment s;
    s.title = title;
    s.seconds = seconds;
    s.notes = notes;
    return s;
}

std::vector<Segment> fiveLines() {
    return {line("Welcome", 300), line("Keynote", 1200, "Mic 2, slides from the laptop"), line("Panel", 1800),
            line("Break", 900), line("Close", 300)};
}

// Fixture with a panel on a store of its own, placed in a window. Tests act through the widgets or
// the store and then check the other side; since an accepted command raises rev by one, comparing
// rev before and after tells whether a command was sent, and how many.
class ControlPanelTest : public ::testing::Test {
protected:
    ControlPanelTest()
        : panel(new ControlPanel(*h.store))
        , w(panel) {}

    template <typename T = QAbstractButton>
    T* find(const char* name) const {
        return test::child<T>(panel, name);
    }
    const TimerState& state() const { return h.store->state(); }
    std::int64_t rev() const { return state().rev; }

    // The ASSERT ends only this helper, not the test that calls it: a failure is recorded and the
    // test runs on.
    void clickInto(QWidget* field) {
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(field->hasFocus());
    }
    // Keys go to the focused widget, as real typing would, or to the window when nothing has the
    // focus, so the panel itself decides whether they act as shortcuts.
    void key(int k) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key(k));
    }
    // Replaces the running order and keeps title in step with the loaded line; with index -1 the
    // title is empty. The line's length is not copied, so duration stays whatever it was before.
    void setLines(std::int64_t index, std::vector<Segment> lines = fiveLines()) {
        h.edit([&](TimerState& s) {
            s.segments = std::move(lines);
            s.index = index;
            s.title = s.hasLoadedLine() ? s.segments[std::size_t(index)].title : std::string();
        });
    }

    // Declaration order is construction order: the panel is built on h.store, and w is given the
    // panel. Destruction runs in reverse, so w goes before the store.
    test::StoreHarness h;
    ControlPanel* panel;
    test::Window w;
};

// A plain number counts minutes, fractions included, so 7.5 gives 450 seconds; colons split
// minutes and seconds, or hours, minutes and seconds, so 0:75 gives 75. An empty optional marks
// text that must be refused.
TEST_F(ControlPanelTest, LengthFieldSendsReadableLengthsOnlyAndKeepsOtherText) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"7:30", 450}, {"10", 600},     {"7.5", 450},  {" 10 ", 600},      {"1:00:00", 3600},
        {"0:75", 75},  {"0", 0},        {"7:", {}},    {":30", {}},        {"-5", {}},
        {"6001", {}},  {"1:2:3:4", {}}, {"7 min", {}}, {"", std::nullopt},
    };
    auto* field = find<QLineEdit>("lengthField");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 999 matches none of the accepted lengths, so an unchanged value can't be taken for one
        // that was set. before is read after this edit, leaving only the field's own command to
        // count.
        h.edit([](TimerState& s) { s.duration = 999; });
        std::int64_t before = rev();
        clickInto(field);
        field->setText(QString::fromUtf8(c.text));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(panel->typing().has_value());
        if (c.seconds) {
            EXPECT_EQ(rev(), before + 1);
            EXPECT_EQ(state().duration, *c.seconds);
            EXPECT_TRUE(field->text().isEmpty());
        } else {
            EXPECT_EQ(rev(), before);
            EXPECT_EQ(state().duration, 999);
            EXPECT_EQ(field->text(), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(ControlPanelTest, SetButtonAndPresetsSetTheLength) {
    auto* field = find<QLineEdit>("lengthField");
    // setText fills the field without giving it the focus, so the Set button has to work from the
    // text alone. 7:30 is 450 seconds; the preset's 45 minutes are 2700.
    field->setText(QStringLiteral("7:30"));
    QTest::mouseClick(find("setLength"), Qt::LeftButton);
    EXPECT_EQ(state().duration, 450);
    QTest::mouseClick(find("preset45"), Qt::LeftButton);
    EXPECT_EQ(state().duration, 2700);
}

TEST_F(ControlPanelTest, KeysTypedIntoTheMessageFieldStayThereUntilReturn) {
    // A banked time of 42 makes a stray R visible, since a reset would bring it to 0. The text
    // typed below holds letters and spaces that are shortcuts elsewhere.
    h.edit([](TimerState& s) { s.banked = 42; });
    auto* field = find<QLineEdit>("messageField");
    clickInto(field);
    std::int64_t before = rev();
    QTest::keyClicks(field, QStringLiteral("r b c"));
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->text(), QStringLiteral("r b c"));
    EXPECT_EQ(rev(), before);
    EXPECT_EQ(state().banked, 42);
    EXPECT_EQ(state().duration, 600);
    EXPECT_EQ(panel->typing(), ControlPanel::Field::message);

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(state().message, "r b c");
    EXPECT_FALSE(panel->typing().has_value());
    EXPECT_EQ(field->text(), QStringLiteral("r b c")) << "the text stays, to be shown again";

    // Return has ended the typing, so the same keys now act: R clears banked, Space starts the
    // timer, and Up adds 60 seconds to the 600.
    key(Qt::Key_R);
    EXPECT_EQ(state().banked, 0);
    key(Qt::Key_Space);
    EXPECT_TRUE(state().running);
    key(Qt::Key_Up);
    EXPECT_EQ(state().duration, 660);
}

TEST_F(ControlPanelTest, EscapeLeavesTheLengthFieldSoKeysWorkAgain) {
    auto* field = find<QLineEdit>("lengthField");
    clickInto(field);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(state().duration, 600);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(panel->typing().has_value());
    key(Qt::Key_Up);
    EXPECT_EQ(state().duration, 660);
}

// Leaving a text field with Return or Escape gives the single keys back, and Tab goes on from the
// field to the control after it, not back to the top of the tab.
TEST_F(ControlPanelTest, LeavingATextFieldTheKeysActAndTabGoesOnFromIt) {
    struct Case {
        const char* field;
        const char* typed;
        Qt::Key leave;
        const char* next;
    };
    const Case cases[] = {
        {"lengthField", "7:30", Qt::Key_Return, "setLength"},
        {"lengthField", "", Qt::Key_Escape, "setLength"},
        {"messageField", "Hi", Qt::Key_Return, "showMessage"},
        {"messageField", "Hey", Qt::Key_Escape, "showMessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // Each case presses Space, so the timer is stopped here first; otherwise a case could pass
        // on the running state left by the one before.
        h.edit([](TimerState& s) {
            s.running = false;
            s.banked = 0;
        });
        auto* field = find<QLineEdit>(c.field);
        clickInto(field);
        // The message field keeps its text after Return, so the next case must start by emptying
        // it.
        field->clear();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        QTest::keyClick(field, c.leave);
        EXPECT_FALSE(panel->typing().has_value());
        key(Qt::Key_Space);
        EXPECT_TRUE(state().running) << "Space is the shortcut again";
        key(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.next);
    }
}

TEST_F(ControlPanelTest, ShortcutsActOnlyWhereTheirButtonIsShownAndEnabled) {
    struct Case {
        const char* name;
        TimerMode mode;
        std::int64_t index; // -2: no running order
        const char* message;
        int key;
        bool acts;
    };
    const Case cases[] = {
        {"up arrow counting down", TimerMode::down, -2, "", Qt::Key_Up, true},
        {"down arrow counting down", TimerMode::down, -2, "", Qt::Key_Down, true},
        {"up arrow counting up", TimerMode::up, -2, "", Qt::Key_Up, false},
        {"down arrow on the clock", TimerMode::clock, -2, "", Qt::Key_Down, false},
        {"space on the clock", TimerMode::clock, -2, "", Qt::Key_Space, false},
        {"space counting to a time", TimerMode::until, -2, "", Qt::Key_Space, false},
        {"space counting up", TimerMode::up, -2, "", Qt::Key_Space, true},
        {"reset on the clock", TimerMode::clock, -2, "", Qt::Key_R, true},
        {"blackout", TimerMode::until, -2, "", Qt::Key_B, true},
        {"clear without a message", TimerMode::down, -2, "", Qt::Key_C, false},
        {"clear with a message", TimerMode::down, -2, "Wrap up", Qt::Key_C, true},
        {"right without lines", TimerMode::down, -2, "", Qt::Key_Right, false},
        {"right before the first line", TimerMode::down, -1, "", Qt::Key_Right, true},
        {"left before the first line", TimerMode::down, -1, "", Qt::Key_Left, false},
        {"left on the first line", TimerMode::down, 0, "", Qt::Key_Left, false},
        {"left on the second line", TimerMode::down, 1, "", Qt::Key_Left, true},
        {"right on the last line", TimerMode::down, 4, "", Qt::Key_Right, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.edit([&](TimerState& s) {
            // The whole state is replaced, so nothing carries over from the case before. rev is
            // set to 1000 at the end: a key that acts makes it 1001, an ignored one leaves it.
            s = TimerState{};
            s.mode = c.mode;
            s.message = c.message;
            // Only -1 and above get lines: -1 is an order not yet started, where Right acts and
            // Left does not, while -2 leaves no order at all.
            if (c.index > -2) {
                s.segments = fiveLines();
                s.index = c.index;
            }
            s.rev = 1000;
        });
        // Gives pending events a turn, so that the shown and enabled buttons match the new state
        // before the key comes.
        QApplication::processEvents();
        key(c.key);
        EXPECT_EQ(rev(), c.acts ? 1001 : 1000);
    }
}

TEST_F(ControlPanelTest, KeysWithModifiersAreNotShortcuts) {
    std::int64_t before = rev();
    QTest::keyClick(&w.window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(&w.window, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(rev(), before);
}

TEST_F(ControlPanelTest, KeysForwardedFromAnotherWindowFollowTheSameRules) {
    // handleKey gets the events directly, with no widget receiving them first. Its result must say
    // whether the key was acted on: true for Space, false for Left without a running order and for
    // Shift+B.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(panel->handleKey(&space));
    EXPECT_TRUE(state().running);

    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(panel->handleKey(&left)) << "no running order";
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"));
    EXPECT_FALSE(panel->handleKey(&shifted));

    clickInto(find<QLineEdit>("messageField"));
    QKeyEvent reset(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    EXPECT_FALSE(panel->handleKey(&reset)) << "while the operator types, keys belong to the field";
    EXPECT_TRUE(state().running);
}

TEST_F(ControlPanelTest, ModeSelectorSendsOnlyAChange) {
    // The timer is running before the click, so a mode command sent again would show in rev or by
    // stopping it.
    h.store->send(Command::toggle());
    std::int64_t before = rev();
    QTest::mouseClick(find("modeDown"), Qt::LeftButton);
    EXPECT_EQ(rev(), before) << "choosing the shown mode again must not stop the timer";
    EXPECT_TRUE(state().running);

    QTest::mouseClick(find("modeClock"), Qt::LeftButton);
    EXPECT_EQ(state().mode, TimerMode::clock);
    EXPECT_FALSE(find("startPause")->isEnabled());
    EXPECT_FALSE(find<QWidget>("lengthGroup")->isVisible());

    h.store->send(Command::mode(TimerMode::down));
    EXPECT_TRUE(find("modeDown")->isChecked()) << "a change from elsewhere shows in the selector";
    EXPECT_TRUE(find<QWidget>("lengthGroup")->isVisible());
}

TEST_F(ControlPanelTest, CountDownToATimeTakesTheNextSuchTime) {
    QTest::mouseClick(find("modeUntil"), Qt::LeftButton);
    auto* picker = find<QTimeEdit>("untilTime");
    EXPECT_EQ(ControlPanel::hhmm(picker->time()), QStringLiteral("13:00")) << "an hour from now";
    picker->setTime(QTime(11, 30));
    QTest::mouseClick(find("setUntil"), Qt::LeftButton);
    EXPECT_EQ(state().mode, TimerMode::until);
    // The clock stands at noon: 11:30 tomorrow is 24 hours less half an hour away, which makes
    // 23.5 times 3600, or 84600 seconds.
    EXPECT_EQ(state().targetAt, noon + 23.5 * 3600) << "11:30 has passed today, so tomorrow";
}

TEST_F(ControlPanelTest, BlackoutFromElsewhereTurnsTheButtonIntoShow) {
    auto* button = find<QPushButton>("blackout");
    EXPECT_EQ(button->text(), QStringLiteral("Blackout"));
    h.store->send(Command::blackout(true));
    EXPECT_EQ(button->text(), QStringLiteral("Show"));
    EXPECT_TRUE(button->property("tinted").toBool());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(state().blackout);
    EXPECT_EQ(button->text(), QStringLiteral("Blackout"));
}

// A double click or a double Space, 100, 180 or 300 ms apart, repeats the first press: Start stays
// started, Blackout stays black. A press after the repeat time acts on the new label.
TEST_F(ControlPanelTest, ASecondPressWithinTheRepeatTimeRepeatsTheFirst) {
    for (int gap : {100, 180, 300}) {
        for (bool byKey : {false, true}) {
            SCOPED_TRACE(testing::Message() << gap << " ms" << (byKey ? " by key" : " by click"));
            h.store->send(Command::pause());
            h.store->send(Command::blackout(false));
            // Waiting out the repeat time keeps the last round's presses from counting as the
            // first half of a double press in this one.
            QTest::qWait(ControlPanel::repeatMilliseconds + 50);
            // Both buttons start from off, so if the second press acted on the changed label, it
            // would undo the first and leave the timer paused and blackout off.
            for (const char* name : {"startPause", "blackout"}) {
                auto press = [&] {
                    if (byKey)
                        key(std::string(name) == "blackout" ? Qt::Key_B : Qt::Key_Space);
                    else
                        QTest::mouseClick(find(name), Qt::LeftButton);
                };
                press();
                QTest::qWait(gap);
                press();
            }
            EXPECT_TRUE(state().running);
            EXPECT_TRUE(state().blackout);
            EXPECT_EQ(find("startPause")->text(), QStringLiteral("Pause"));
        }
    }
    // The last round left the timer running with the button reading Pause; once the repeat time is
    // over, one more press pauses it.
    QTest::qWait(ControlPanel::repeatMilliseconds + 50);
    QTest::mouseClick(find("startPause"), Qt::LeftButton);
    EXPECT_FALSE(state().running) << "past the repeat time the label counts";
}

// Next and Previous name the line they were pressed on, so the Store ignores a step meant for a
// line another device has already left.
TEST_F(ControlPanelTest, StepsSendThePositionTheyWerePressedOn) {
    // The click sends a step from index 1, which lands on 2. A late step that also names 1 no
    // longer matches the loaded line, so index and rev both have to stay.
    setLines(1);
    QTest::mouseClick(find("next"), Qt::LeftButton);
    EXPECT_EQ(state().index, 2);
    TimerState moved = state();
    h.store->send(Command::next(1)); // a phone that still showed line 1
    EXPECT_EQ(state().index, 2);
    EXPECT_EQ(state().rev, moved.rev);
}

TEST_F(ControlPanelTest, MessageButtons) {
    auto* field = find<QLineEdit>("messageField");
    auto* show = find("showMessage");
    auto* clear = find("clearMessage");
    EXPECT_FALSE(show->isEnabled());
    EXPECT_FALSE(clear->isEnabled());

    field->setText(QStringLiteral("  Two more slides "));
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(state().message, "  Two more slides ") << "sent exactly as typed";

    // A quick message goes out without touching the text being prepared in the field, whereas
    // Clear below empties the field as well as the state.
    field->setText(QStringLiteral("something else"));
    QTest::mouseClick(find("quick0"), Qt::LeftButton);
    EXPECT_EQ(state().message, h.store->look().quick.front());
    EXPECT_EQ(field->text(), QStringLiteral("something else"));

    ASSERT_TRUE(clear->isEnabled());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(state().message, "");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(ControlPanelTest, ColourAndFlashFollowTheStateBothWays) {
    QTest::mouseClick(find("colourRed"), Qt::LeftButton);
    EXPECT_EQ(state().msgColor, "red");
    h.store->send(Command::messageColour(""));
    EXPECT_TRUE(find("colourPlain")->isChecked());

    auto* flash = find<QCheckBox>("flash");
    QTest::mouseClick(flash, Qt::LeftButton);
    EXPECT_TRUE(state().flash);
    // Setting the checkbox from the state could fire its signal and send the value back; that
    // second command would make rev rise by 2.
    std::int64_t before = rev();
    h.store->send(Command::flash(false));
    EXPECT_FALSE(flash->isChecked());
    EXPECT_EQ(rev(), before + 1) << "showing a change sends nothing back";
}

TEST_F(ControlPanelTest, QuickMessagesFollowTheLook) {
    Look look = h.store->look();
    look.quick = {"Questions now", "Last slide"};
    h.store->setLook(look);
    EXPECT_EQ(find<ElidedButton>("quick1")->fullText(), QStringLiteral("Last slide"));
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("quick2")), nullptr);
}

TEST_F(ControlPanelTest, PreviousNextAndPosition) {
    auto* group = find<QWidget>("runningOrderGroup");
    EXPECT_FALSE(group->isVisible());

    struct Case {
        std::int64_t index;
        const char* position;
        bool previous;
        bool next;
    };
    const Case cases[] = {
        {-1, "Not started", false, true},
        {0, "1 of 5: Welcome", false, true},
        {1, "2 of 5: Keynote", true, true},
        {4, "5 of 5: Close", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        setLines(c.index);
        EXPECT_TRUE(group->isVisible());
        EXPECT_EQ(find<ElidedLabel>("position")->fullText(), QString::fromUtf8(c.position));
        EXPECT_EQ(find("previous")->isEnabled(), c.previous);
        EXPECT_EQ(find("next")->isEnabled(), c.next);
    }

    setLines(1);
    QTest::mouseClick(find("next"), Qt::LeftButton);
    EXPECT_EQ(state().index, 2);
    QTest::mouseClick(find("previous"), Qt::LeftButton);
    EXPECT_EQ(state().index, 1);
}

TEST_F(ControlPanelTest, NotesBoxShowsOnlyTheLoadedLinesNotes) {
    auto* notes = find<QLabel>("notes");
    setLines(1);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->text(), QStringLiteral("Notes: Mic 2, slides from the laptop"));
    setLines(2);
    EXPECT_FALSE(notes->isVisible()) << "a line without notes";
    setLines(-1);
    EXPECT_FALSE(notes->isVisible()) << "no line loaded";
}

TEST_F(ControlPanelTest, ScheduleLineIsRedrawnEverySecond) {
    auto* row = find<QWidget>("scheduleRow");
    auto* label = find<QLabel>("schedule");
    setLines(0);
    EXPECT_FALSE(row->isVisible()) << "nothing finished and time not over: no schedule text";

    // The first line is 5 minutes long and has run for 4: not over yet.
    h.edit([](TimerState& s) {
        // Started 240 seconds before noon with 300 to run, the line has 60 seconds left at noon,
        // so there is nothing to report yet.
        s.duration = 300;
        s.running = true;
        s.startedAt = noon - 240;
    });
    EXPECT_FALSE(row->isVisible());

    // Without any change of the state, the clock alone moves it past its end.
    h.time = noon + 120;
    // Only the panel's own periodic redraw can notice the moved clock. At noon + 120 the line has
    // run 360 seconds, 60 too long, hence 1:00; at noon + 180 it is 120 too long. The limit of
    // 2500 ms leaves room for two redraws a second apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible(); }, 2500));
    EXPECT_EQ(label->text(), QStringLiteral("1:00 behind"));
    h.time = noon + 180;
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == QStringLiteral("2:00 behind"); }, 2500));
}

TEST_F(ControlPanelTest, PanelGivesUpTheFocusWhenShown) {
    auto* field = find<QLineEdit>("messageField");
    clickInto(field);
    panel->hide();
    panel->show();
    // The field asks for the focus again right after show, so giving it up inside the show itself
    // would not be enough. The wait lets the panel drop it on a later turn of the event loop.
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->typing(); }, 1000));
}

TEST_F(ControlPanelTest, EveryControlHasANameAndAnAccessibleName) {
    setLines(1);
    for (QWidget* child : panel->findChildren<QWidget*>()) {
        bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child) ||
                       qobject_cast<QAbstractSpinBox*>(child);
        if (!control || qobject_cast<QAbstractSpinBox*>(child->parentWidget()))
            continue; // the time picker's own text line is part of the picker
        EXPECT_FALSE(child->objectName().isEmpty()) << child->metaObject()->className();
        EXPECT_FALSE(child->accessibleName().isEmpty()) << child->objectName().toStdString();
    }
}

TEST_F(ControlPanelTest, FitsItsTabWithoutScrollingWhenThereIsRoomAndScrollsWhenNot) {
    setLines(1);
    auto* scroll = find<QScrollArea>("controlScroll");
    auto* content = panel->findChild<QWidget*>(QStringLiteral("controlContent"));
    ASSERT_NE(content, nullptr);
    // Tall enough for everything in its two-row grids: no scroll bar, nothing hidden below.
    w.window.resize(440, 900);
    QApplication::processEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    // With room to spare the content fills the viewport exactly, and the next check makes sure
    // that this height is at least what the layout needs at this width.
    EXPECT_EQ(content->height(), scroll->viewport()->height());
    EXPECT_GE(content->height(), content->layout()->heightForWidth(content->width()));
    // Too short: the panel scrolls, and the content keeps the height its width needs.
    w.window.resize(440, 300);
    QApplication::processEvents();
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(content->height(), content->layout()->heightForWidth(content->width()));
}

// The keyboard alone runs the whole panel: Tab visits every control in the order they stand on
// screen, Space and Return press the control that has the focus (not the shortcut of that key), and
// the arrows move within the two selectors.
TEST_F(ControlPanelTest, TabReachesEveryControlInScreenOrderAndKeysPressTheFocusedOne) {
    // Loading a middle line and showing a message enables Previous, Next and Clear; a disabled
    // control gets no Tab stop. The two quick messages fix how many quick buttons there are.
    setLines(1);
    Look look = h.store->look();
    look.quick = {"Questions now", "Last slide"};
    h.store->setLook(look);
    h.store->send(Command::message("Hello"));
    QApplication::processEvents();

    // Each selector appears once, by its checked button, since the arrows move within it.
    // showMessage is absent because the empty message field leaves it disabled.
    const std::vector<std::string> expected = {
        "modeDown", "startPause", "reset",       "blackout",     "preset1",      "preset2",
        "preset3",  "preset5",    "preset10",    "preset15",     "preset20",     "preset30",
        "preset45", "preset60",   "lengthField", "setLength",    "minusMinute",  "plusMinute",
        "minusTen", "plusTen",    "plusFive",    "messageField", "clearMessage", "colourPlain",
        "quick0",   "quick1",     "flash",       "previous",     "next"};
    std::vector<std::string> walked;
    QWidget* start = find<QWidget>("modeDown");
    start->setFocus(Qt::TabFocusReason);
    // Starting above and to the left of the panel lets the first stop pass the order check.
    QPoint last(-1, -1);
    for (int i = 0; i < 60 && walked.size() < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        walked.push_back(focus->objectName().toStdString());
        // Screen order: each stop lies below the last, or on its row further right.
        QPoint at = focus->mapTo(panel, QPoint(0, 0));
        // Controls on one row can differ in height and so start at slightly different y; a
        // difference of up to half the focused one's height still counts as the same row.
        const int rowTolerance = focus->height() / 2;
        EXPECT_TRUE(at.y() > last.y() + rowTolerance ||
                    (std::abs(at.y() - last.y()) <= rowTolerance && at.x() > last.x()))
            << focus->objectName().toStdString();
        last = at;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(walked, expected);

    struct Press {
        const char* control;
        Qt::Key key;
        std::function<bool(const TimerState&)> done;
    };
    // The rows run in this order on one state, each building on the last: next goes from index 1
    // to 2 and previous back, preset15 gives 900 seconds, and plusFive adds 300 to make 1200.
    // Blackout is pressed twice, on and then off.
    const Press presses[] = {
        {"next", Qt::Key_Return, [](const TimerState& s) { return s.index == 2; }},
        {"previous", Qt::Key_Space, [](const TimerState& s) { return s.index == 1; }},
        {"preset15", Qt::Key_Return, [](const TimerState& s) { return s.duration == 900; }},
        {"startPause", Qt::Key_Space, [](const TimerState& s) { return s.running; }},
        {"reset", Qt::Key_Space, [](const TimerState& s) { return !s.running && s.banked == 0; }},
        {"plusFive", Qt::Key_Return, [](const TimerState& s) { return s.duration == 1200; }},
        {"blackout", Qt::Key_Space, [](const TimerState& s) { return s.blackout; }},
        {"blackout", Qt::Key_Return, [](const TimerState& s) { return !s.blackout; }},
        {"quick1", Qt::Key_Space, [](const TimerState& s) { return s.message == "Last slide"; }},
        {"flash", Qt::Key_Space, [](const TimerState& s) { return s.flash; }},
        {"clearMessage", Qt::Key_Return, [](const TimerState& s) { return s.message.empty(); }},
    };
    const char* previousControl = "";
    for (const Press& p : presses) {
        SCOPED_TRACE(p.control);
        // A second press of one control within the repeat time repeats the first: wait it out.
        if (std::string_view(previousControl) == p.control)
            QTest::qWait(650);
        previousControl = p.control;
        QWidget* control = find<QWidget>(p.control);
        control->setFocus(Qt::TabFocusReason);
        // Counted from here, a Space that both pressed its button and acted as the shortcut would
        // show as 2.
        const std::int64_t before = rev();
        QTest::keyClick(control, p.key);
        EXPECT_EQ(rev(), before + 1) << "one press, one command";
        EXPECT_TRUE(p.done(state()));
        // Pressing clearMessage removes the message and so disables the button, and a disabled
        // widget can't keep the focus.
        if (control->isEnabled()) {
            EXPECT_TRUE(control->hasFocus()) << "the focus stays for the next key";
        }
    }

    // The arrows choose within a selector and never reach the running order's shortcuts.
    const std::int64_t index = state().index;
    // The order in the selector is down, until, up, so Right twice and Left once end on until. The
    // colours go plain, red, yellow, and Down moves on just as Right does.
    find<QWidget>("modeDown")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Right);
    EXPECT_EQ(state().mode, TimerMode::until);
    ASSERT_NE(QApplication::focusWidget(), nullptr) << "the focus moves with the choice";
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("modeUntil"));
    key(Qt::Key_Right);
    EXPECT_EQ(state().mode, TimerMode::up);
    key(Qt::Key_Left);
    EXPECT_EQ(state().mode, TimerMode::until);
    find<QWidget>("colourPlain")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Right);
    EXPECT_EQ(state().msgColor, "red");
    key(Qt::Key_Down);
    EXPECT_EQ(state().msgColor, "yellow");
    // Right and Left would have stepped the running order had they got through as shortcuts.
    EXPECT_EQ(state().index, index);

    // Keys that are not the focused control's own stay shortcuts: R still resets from a button.
    h.store->send(Command::mode(TimerMode::down));
    // The timer is started so that R has something to stop, while the focus sits on a preset
    // button, for which R means nothing.
    h.store->send(Command::toggle());
    find<QWidget>("preset1")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_R);
    EXPECT_FALSE(state().running);
}

// Arrows have a role only inside a selector, while Space and Return press outside one too. Enter
// on the keypad arrives with KeypadModifier, which must not count like Ctrl, whose presence turns
// Space's role to none.
TEST(FocusedKeys, SpaceAndReturnPressArrowsMoveOnlyInSelectors) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool inSelector;
        FocusedKey role;
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, false, FocusedKey::press},
        {Qt::Key_Return, Qt::NoModifier, false, FocusedKey::press},
        {Qt::Key_Enter, Qt::KeypadModifier, true, FocusedKey::press},
        {Qt::Key_Right, Qt::NoModifier, false, FocusedKey::none},
        {Qt::Key_Right, Qt::NoModifier, true, FocusedKey::next},
        {Qt::Key_Down, Qt::NoModifier, true, FocusedKey::next},
        {Qt::Key_Left, Qt::NoModifier, true, FocusedKey::previous},
        {Qt::Key_Up, Qt::NoModifier, true, FocusedKey::previous},
        {Qt::Key_Up, Qt::NoModifier, false, FocusedKey::none},
        {Qt::Key_R, Qt::NoModifier, false, FocusedKey::none},
        {Qt::Key_Space, Qt::ControlModifier, false, FocusedKey::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(focusedKeyRole(c.key, c.modifiers, c.inSelector), c.role) << c.key << " " << c.inSelector;
}

TEST(AdaptiveGrid, AsManyColumnsAsFitEachFillingItsCell) {
    struct Case {
        int width;
        int columns;
    };
    // With cells at least 64 wide and gaps of 8, n columns need 72n - 8 pixels: two need 136, so
    // 135 still gives one; 424 gives six and 1000 fourteen. Below 64 there is still one column.
    const Case cases[] = {{40, 1}, {64, 1}, {135, 1}, {136, 2}, {424, 6}, {1000, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget box;
        auto* grid = new AdaptiveGrid(64, 8, 8, &box);
        std::vector<QWidget*> items;
        for (int i = 0; i < 10; ++i) {
            items.push_back(new QPushButton(QStringLiteral("%1 min").arg(i), &box));
            grid->addWidget(items.back());
        }
        EXPECT_EQ(grid->columnsFor(c.width), c.columns);
        grid->setGeometry(QRect(0, 0, c.width, grid->heightForWidth(c.width)));
        // Rounds up: ten items in six columns give (10 + 5) / 6 = 2 rows.
        int rows = (10 + c.columns - 1) / c.columns;
        // QRect's bottom and right name the last pixel inside, hence the - 1 here and below.
        EXPECT_EQ(items.back()->geometry().bottom(), grid->heightForWidth(c.width) - 1);
        // Up to ten columns, the item at columns - 1 ends the first row and must touch the right
        // edge. With 14 columns the ten items leave four cells empty, and each item stays (1000 -
        // 104) / 14 = 64 wide instead of stretching.
        if (c.columns <= 10)
            EXPECT_EQ(items[std::size_t(c.columns - 1)]->geometry().right(), c.width - 1)
                << "the row is filled";
        else
            EXPECT_EQ(items.back()->width(), (c.width - (c.columns - 1) * 8) / c.columns)
                << "empty cells stay";
        // A row takes one button height plus the 8 pixel gap, so the last one starts below rows -
        // 1 of them.
        EXPECT_EQ(items.back()->y(), (rows - 1) * (items.front()->height() + 8));
        // At a width of 40 the single column is narrower than 64, so the box's own width is then
        // the most that can be asked.
        for (QWidget* item : items)
            EXPECT_GE(item->width(), std::min(64, c.width));
    }
}

} // namespace
} // namespace velmora
