// Undo and redo of the running order in the operator window: Ctrl+A, Delete, Ctrl+Z brings every
// line back; a change from a browser in between stays; at least 50 steps; the timer is not touched.
#include <algorithm>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "ui/operator_window.h"
#include "ui/running_order_history.h"
#include "ui/running_order_model.h"
#include "ui/running_order_view.h"
#include "ui_support.h"

namespace velmora {
namespace {

class UndoTest : public ::testing::Test {
protected:
    UndoTest() {
        view = new RunningOrderView(*h.store, dialogs);
        history = new RunningOrderHistory(*h.store, view);
        view->setHistory(history);
        OperatorViews views;
        views.runningOrder = view;
        views.history = history;
        window = std::make_unique<OperatorWindow>(*h.store, h.settings, urlOpener, views);
        window->findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(1);
        window->show();
        [[maybe_unused]] bool active = QTest::qWaitForWindowActive(window.get());
    }
    void keys(QKeyCombination key) {
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }

    test::StoreHarness h;
    test::ScriptedDialogs dialogs;
    test::RecordingUrlOpener urlOpener;
    RunningOrderView* view = nullptr;
    RunningOrderHistory* history = nullptr;
    std::unique_ptr<OperatorWindow> window;
};

TEST_F(UndoTest, SelectAllDeleteThenCtrlZBringsEveryLineBackAndKeepsABrowsersLine) {
    h.lines("ABCDE", 2);
    h.store->send(Command::start());
    const double duration = h.store->state().duration;
    view->list()->setFocus();
    keys(Qt::CTRL | Qt::Key_A);
    keys(QKeyCombination(Qt::Key_Delete));
    EXPECT_EQ(h.titles(), "");
    EXPECT_EQ(h.store->state().index, -1);

    // Meanwhile a browser adds a line.
    h.edit([](TimerState& s) {
        Segment line;
        line.title = "X";
        line.seconds = 60;
        s.segments.push_back(line);
    });
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(h.titles(), "ABCDEX");
    EXPECT_TRUE(h.store->state().running);
    EXPECT_EQ(h.store->state().duration, duration);
    // The line the clock was counting for is loaded again, so the display shows its title, and
    // the clock goes on untouched (loading it by hand would start its time over).
    EXPECT_EQ(h.store->state().index, 2);
    EXPECT_EQ(h.store->state().title, "C");

    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    EXPECT_EQ(h.titles(), "X");
    EXPECT_EQ(h.store->state().index, -1);
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(h.titles(), "ABCDEX");
    EXPECT_EQ(h.store->state().index, 2);
    EXPECT_EQ(h.store->state().duration, duration);

    // Once another line has been loaded meanwhile, an undo leaves that choice alone.
    view->removeRows({2});
    h.store->send(Command::load(0));
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(h.titles(), "ABCDEX");
    EXPECT_EQ(h.store->state().index, 0);
}

TEST_F(UndoTest, EditsAreUndoneByIdentityAndFiftyStepsAreKept) {
    h.lines("ABC", 1);
    // A change made here, then the line moves from a browser: the undo finds it where it is now.
    Segment changed = h.store->state().segments[2];
    changed.title = "C2";
    view->saveLine(changed);
    h.edit([](TimerState& s) {
        auto& lines = s.segments.edit();
        std::rotate(lines.begin(), lines.begin() + 2, lines.end()); // C2 A B
        s.index = 2;
    });
    window->findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
    EXPECT_EQ(h.titles(), "CAB");
    EXPECT_EQ(h.store->state().index, 2) << "B stays the loaded line";

    // Fifty removals, one at a time, all undone.
    h.lines(std::string(60, 'L'));
    history->clear();
    for (int i = 0; i < 55; ++i)
        view->removeRows({0});
    EXPECT_EQ(h.store->state().segments.size(), 5u);
    for (int i = 0; i < 50; ++i)
        history->undo();
    EXPECT_EQ(h.store->state().segments.size(), 55u);
    EXPECT_GE(history->undoLimit(), 50);
}

// The line cap holds through undo: when lines added elsewhere leave no room for the ones an undo
// would bring back, nothing changes, the operator is told, and the step leaves the history.
TEST_F(UndoTest, AnUndoThatWouldPassTheLineCapChangesNothingAndSaysSo) {
    h.edit([](TimerState& s) {
        std::vector<Segment> lines(500);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i].title = "Line " + std::to_string(i + 1);
            lines[i].seconds = 60;
        }
        s.segments = std::move(lines);
    });
    view->removeRows({0, 1});
    ASSERT_EQ(h.store->state().segments.size(), 498u);
    h.edit([](TimerState& s) {
        for (int i = 0; i < 2; ++i) {
            Segment line;
            line.title = "From a phone";
            line.seconds = 60;
            s.segments.push_back(line);
        }
    });
    const auto before = h.store->state().segments;
    view->list()->setFocus();
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_TRUE(h.store->state().segments == before) << "still 500 lines, none brought back";
    EXPECT_EQ(history->count(), 0);
    auto* note = window->findChild<QLabel*>(QStringLiteral("noteLabel"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QString::fromUtf8(noRoomToUndoMessage));

    // With room again the next steps undo as before.
    view->removeRows({0});
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(h.store->state().segments.size(), 500u);
}

} // namespace
} // namespace velmora
