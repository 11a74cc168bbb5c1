// The running-order model: the smallest change signal for each kind of state change, moves by drag
// data that carries line ids, and drops that land after the running order changed underneath.
#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>

#include "ui/running_order_model.h"
#include "ui_support.h"

namespace velmora::test {
namespace {

// Collects what QAbstractItemModelTester reports, so a broken model contract fails the test.
class TesterMessages {
public:
    // The list of messages is static and so shared by all tests in the process. It is cleared here
    // so that a report left by an earlier test is not counted against the next one.
    TesterMessages() {
        messages().clear();
        // Qt hands back the handler that was in place, and the destructor installs it again.
        // Declare this object before the tester, as the tests below do, so that it is destroyed
        // after it.
        m_previous = qInstallMessageHandler(&TesterMessages::handle);
    }
    ~TesterMessages() { qInstallMessageHandler(m_previous); }
    // A Qt message handler is a plain function with no object passed to it, so the messages go
    // into a function-local static that both the handler and the tests can reach.
    static QStringList& messages() {
        static QStringList list;
        return list;
    }

private:
    // Keeps messages of the qt.modeltest category, except debug ones. Everything else logged while
    // this handler is installed is dropped, and a message without a category is treated as having
    // an empty one.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtDebugMsg &&
            QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.modeltest")))
            messages() << text;
    }
    QtMessageHandler m_previous;
};

// Counts the model's change signals from the moment it is built, so create it after the set-up and
// just before the step under test. A count is the number of emissions, not of rows: one
// rowsInserted for two rows counts as 1.
struct Spies {
    explicit Spies(RunningOrderModel& model)
        : data(&model, &QAbstractItemModel::dataChanged)
        , layout(&model, &QAbstractItemModel::layoutChanged)
        , reset(&model, &QAbstractItemModel::modelReset)
        , inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved) {}
    QSignalSpy data, layout, reset, inserted, removed;
};

// Gives an index for every column of each row, as a selection of whole rows does, so mimeData
// meets the same row several times. The set keeps the rows ascending and without duplicates.
QModelIndexList rowsOf(const RunningOrderModel& model, const std::set<int>& rows) {
    QModelIndexList list;
    for (int row : rows)
        for (int column = 0; column < model.columnCount(); ++column)
            list << model.index(row, column);
    return list;
}

// One drop. Lines are written as one-letter titles, so "ABCDE" is five lines, and the same letters
// in expected give the order after the drop.
struct MoveCase {
    const char* name;
    const char* lines;
    // Row of the loaded line before the drop, or -1 for none.
    std::int64_t loaded;
    std::set<int> from;
    int row;    // drop row as the view gives it; -1 for the empty space below the rows
    int parent; // the row dropped onto when row is -1, or -1
    const char* expected;
    const char* loadedAfter; // title of the loaded line afterwards, "" for none
};

// Test names and failures show the row's name, not the bytes of the row.
void PrintTo(const MoveCase& row, std::ostream* out) {
    *out << row.name;
}

class ModelMoves : public ::testing::TestWithParam<MoveCase> {};

// Drags by way of mimeData, canDropMimeData and dropMimeData, the calls a view makes. The result
// is then checked from four sides: the Store's state, the signals sent, the persistent indexes
// held since before the drop, and the reports of the model tester.
TEST_P(ModelMoves, DropMovesTheDraggedLinesAndKeepsTheLoadedOneAndPersistentIndexes) {
    const MoveCase& c = GetParam();
    StoreHarness h;
    h.lines(c.lines, c.loaded);
    TesterMessages messages;
    RunningOrderModel model(*h.store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // A persistent index on every line, as a selection would hold; each must follow its line.
    std::vector<std::pair<QPersistentModelIndex, QString>> held;
    // The id is stored as text next to the index. After the drop, the id read through the index
    // must still be this one, which shows that the index followed the line and did not stay on its
    // row.
    for (int row = 0; row < model.rowCount(); ++row)
        held.emplace_back(model.index(row, RunningOrderModel::titleColumn),
                          model.index(row, 0).data(RunningOrderModel::idRole).toString());
    // This must be a copy: it is compared with the state after the drop to show that a drop in
    // place leaves everything equal.
    const TimerState before = h.store->state();
    Spies spies(model);

    // mimeData returns a new object that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(model.mimeData(rowsOf(model, c.from)));
    // A drop onto a row names that row as parent and has row -1. A drop into a gap or the empty
    // space has an invalid parent. The column of the parent is 1 here, while the drop column
    // passed below is 0.
    const QModelIndex parent = c.parent >= 0 ? model.index(c.parent, 1) : QModelIndex();
    ASSERT_TRUE(model.canDropMimeData(data.get(), Qt::MoveAction, c.row, 0, parent));
    model.dropMimeData(data.get(), Qt::MoveAction, c.row, 0, parent);

    EXPECT_EQ(h.titles(), c.expected);
    const TimerState& after = h.store->state();
    // An empty loadedAfter means that no line is loaded, and then the index must be -1. Otherwise
    // the index must point at the line with that title, wherever the move put it.
    if (*c.loadedAfter) {
        ASSERT_TRUE(after.hasLoadedLine());
        EXPECT_EQ(after.segments[std::size_t(after.index)].title, c.loadedAfter);
        EXPECT_TRUE(model.index(int(after.index), 0).data(RunningOrderModel::loadedRole).toBool());
    } else {
        EXPECT_EQ(after.index, -1);
    }
    // The letters in a case are all different, so equal strings mean the order did not change.
    // "ABCDE" dropped back to "ABCDE" must give no layoutChanged at all, while a real move gives
    // exactly one, however many lines it takes along.
    const bool moved = std::string(c.lines) != c.expected;
    EXPECT_EQ(spies.layout.count(), moved ? 1 : 0);
    EXPECT_EQ(spies.reset.count(), 0);
    EXPECT_EQ(spies.inserted.count() + spies.removed.count(), 0);
    if (!moved) {
        EXPECT_EQ(after, before) << "a drop in place changes nothing, so nothing is saved";
    }
    // A persistent index that became invalid, or that now shows another line's id, would mean the
    // selection jumps to a different line after a drag.
    for (const auto& [index, id] : held) {
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(index.data(RunningOrderModel::idRole).toString(), id);
    }
    // Reads the order back through the model, one letter for each row. With "BCADE" expected, row
    // 2 must show "A".
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.index(row, RunningOrderModel::titleColumn).data().toString().toStdString(),
                  std::string(1, c.expected[row]));
    EXPECT_TRUE(TesterMessages::messages().isEmpty()) << TesterMessages::messages().join(u'\n').toStdString();
}

// The drop row counts rows as they stand before the move, so dragged lines above it shift the
// target up. Dropping row 0 at 3 leaves BCDE and inserts A at 2, giving BCADE. Dropping rows 0 and
// 4 at 2 has one dragged line above, so A and E go in at 1, giving BAECD. Row 99 acts like the
// end, and a drop onto row 1 lands in front of it.
INSTANTIATE_TEST_SUITE_P(
    RunningOrderModel, ModelMoves,
    ::testing::Values(MoveCase{"OneLineDown", "ABCDE", -1, {0}, 3, -1, "BCADE", ""},
                      MoveCase{"OneLineUp", "ABCDE", 1, {3}, 0, -1, "DABCE", "B"},
                      MoveCase{"SeveralApartToTheEnd", "ABCDE", -1, {0, 2}, 5, -1, "BDEAC", ""},
                      MoveCase{"SeveralApartIntoTheMiddle", "ABCDE", 4, {0, 4}, 2, -1, "BAECD", "E"},
                      MoveCase{"OntoItsOwnGap", "ABCDE", 2, {1}, 1, -1, "ABCDE", "C"},
                      MoveCase{"OntoTheGapAfterItself", "ABCDE", -1, {1}, 2, -1, "ABCDE", ""},
                      MoveCase{"OntoARowItself", "ABCDE", -1, {3}, -1, 1, "ADBCE", ""},
                      MoveCase{"BelowTheLastRow", "ABCDE", 0, {1}, -1, -1, "ACDEB", "A"},
                      MoveCase{"PastTheEnd", "ABCDE", -1, {0}, 99, -1, "BCDEA", ""},
                      MoveCase{"TheLoadedLine", "ABCDE", 2, {2}, 0, -1, "CABDE", "C"},
                      MoveCase{"TheLoadedLineWithOthers", "ABCDE", 1, {1, 3}, 5, -1, "ACEBD", "B"}),
    [](const auto& p) { return std::string(p.param.name); });

// The drag data is made first and the list changes afterwards, so the drop has to find B by its
// id. Going by the old row number would move C.
TEST(RunningOrderModel, DropAfterARemoteCommandMovesTheDraggedLineNotItsOldRow) {
    StoreHarness h;
    h.lines("ABCDE");
    TesterMessages messages;
    RunningOrderModel model(*h.store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    std::unique_ptr<QMimeData> data(model.mimeData(rowsOf(model, {1}))); // the drag of B starts

    // A browser loads D while the operator drags, then another edit takes A out of the list.
    h.store->send(Command::load(3));
    // The copy is taken after the load command. A copy from before it would put the old index back
    // when it is passed to setState, and D would no longer be loaded.
    TimerState next = h.store->state();
    next.removeSegments({0});
    h.store->setState(next);
    ASSERT_EQ(h.titles(), "BCDE");

    // Dropped below the last row: B goes to the end; the old row 1 (now C) stays.
    model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, {});
    EXPECT_EQ(h.titles(), "CDEB");
    const TimerState& after = h.store->state();
    // D was loaded at row 3, is at row 2 once A is gone, and at row 1 once B has moved to the end.
    // The index must follow it, and the timer's own title must still agree.
    EXPECT_EQ(after.segments[std::size_t(after.index)].title, "D");
    EXPECT_EQ(after.title, "D");
    EXPECT_TRUE(TesterMessages::messages().isEmpty()) << TesterMessages::messages().join(u'\n').toStdString();
}

// The only dragged id is no longer in the list at the time of the drop, so nothing is left to
// move. dropMimeData must return false and not touch the line that now stands at row 0.
TEST(RunningOrderModel, DropOfALineRemovedDuringTheDragChangesNothing) {
    StoreHarness h;
    h.lines("ABC", 2);
    RunningOrderModel model(*h.store);
    std::unique_ptr<QMimeData> data(model.mimeData(rowsOf(model, {0})));
    TimerState next = h.store->state();
    next.removeSegments({0});
    h.store->setState(next);
    // Taken after the removal, so the comparison below covers the drop alone.
    const TimerState before = h.store->state();

    EXPECT_FALSE(model.dropMimeData(data.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_EQ(h.store->state(), before);
}

// Plain text is refused even when it equals a line's title, and valid ids are refused for a copy.
// dropMimeData is also called directly, because it must refuse the copy without relying on
// canDropMimeData having been asked first.
TEST(RunningOrderModel, DropRefusesOtherDataAndCopies) {
    StoreHarness h;
    h.lines("ABC");
    RunningOrderModel model(*h.store);
    QMimeData text;
    text.setText(QStringLiteral("A"));
    std::unique_ptr<QMimeData> ids(model.mimeData(rowsOf(model, {0})));
    EXPECT_FALSE(model.canDropMimeData(&text, Qt::MoveAction, 2, 0, {}));
    EXPECT_FALSE(model.canDropMimeData(ids.get(), Qt::CopyAction, 2, 0, {}));
    EXPECT_FALSE(model.dropMimeData(ids.get(), Qt::CopyAction, 2, 0, {}));
    EXPECT_EQ(h.titles(), "ABC");
}

// Each kind of change to the running order, and the one signal the model gives for it.
struct ChangeCase {
    const char* name;
    // Applied to a copy of the state, which then goes to the Store in a single setState. The model
    // therefore sees one step, even when the function makes several edits.
    std::function<void(TimerState&)> change;
    // Expected number of emissions of each signal, in the same order as the members of Spies.
    int data, layout, reset, inserted, removed;
    const char* expected;
};

// Test names and failures show the row's name, not the bytes of the row.
void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.name;
}

class ModelChanges : public ::testing::TestWithParam<ChangeCase> {};

// Starts from ABCDE with B loaded, applies one change, and compares the signal counts. It then
// checks that each row of the model agrees with the Store's state, so a signal that is too small
// cannot pass by leaving the rows wrong.
TEST_P(ModelChanges, GiveTheSmallestSignal) {
    const ChangeCase& c = GetParam();
    StoreHarness h;
    h.lines("ABCDE", 1);
    TesterMessages messages;
    RunningOrderModel model(*h.store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Held on the last row, so removals, insertions and moves above it must all shift it.
    QPersistentModelIndex e(model.index(4, 1));
    Spies spies(model);

    TimerState next = h.store->state();
    c.change(next);
    h.store->setState(next);

    EXPECT_EQ(h.titles(), c.expected);
    EXPECT_EQ(spies.data.count(), c.data);
    EXPECT_EQ(spies.layout.count(), c.layout);
    EXPECT_EQ(spies.reset.count(), c.reset);
    EXPECT_EQ(spies.inserted.count(), c.inserted);
    EXPECT_EQ(spies.removed.count(), c.removed);
    ASSERT_EQ(model.rowCount(), int(std::string(c.expected).size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const Segment& line = h.store->state().segments[std::size_t(row)];
        EXPECT_EQ(model.index(row, 1).data().toString().toStdString(), line.title);
        EXPECT_EQ(model.index(row, 0).data(RunningOrderModel::loadedRole).toBool(),
                  row == h.store->state().index);
    }
    // A reset invalidates persistent indexes, so E is followed only where no reset is expected and
    // E is still in the list.
    if (!c.reset && std::string(c.expected).find('E') != std::string::npos) {
        ASSERT_TRUE(e.isValid());
        EXPECT_EQ(e.data().toString(), QStringLiteral("E"));
    }
    EXPECT_TRUE(TesterMessages::messages().isEmpty()) << TesterMessages::messages().join(u'\n').toStdString();
}

// Write access to the lines of a state goes through edit(); this shortens it for the cases below.
std::vector<Segment>& list(TimerState& s) {
    return s.segments.edit();
}

// Rows that are not neighbours get a signal each: editing rows 0 and 4 gives two dataChanged.
// Loading another line also gives two, for the row that loses the mark and the row that gains it.
// Starting the timer changes no row and gives none.
INSTANTIATE_TEST_SUITE_P(
    RunningOrderModel, ModelChanges,
    ::testing::Values(
        ChangeCase{"TitleEdited", [](TimerState& s) { list(s)[3].title = "d"; }, 1, 0, 0, 0, 0, "ABCdE"},
        ChangeCase{"TwoLinesApartEdited",
                   [](TimerState& s) {
                       list(s)[0].seconds = 60;
                       list(s)[4].actual = 100;
                   },
                   2, 0, 0, 0, 0, "ABCDE"},
        ChangeCase{"AnotherLineLoaded", [](TimerState& s) { s.index = 3; }, 2, 0, 0, 0, 0, "ABCDE"},
        ChangeCase{"TimerOnlyChanged", [](TimerState& s) { s.running = true; }, 0, 0, 0, 0, 0, "ABCDE"},
        ChangeCase{"LinesReordered", [](TimerState& s) { s.moveSegments({0}, 5); }, 0, 1, 0, 0, 0, "BCDEA"},
        ChangeCase{"ReorderedAndEdited",
                   [](TimerState& s) {
                       // After this move E stands at row 0, so the edits below reach E. Its title
                       // is already "E", so the note is what really changes, and one dataChanged
                       // follows the layoutChanged.
                       s.moveSegments({4}, 0);
                       list(s)[0].title = "E";
                       list(s)[0].notes = "n";
                   },
                   1, 1, 0, 0, 0, "EABCD"},
        ChangeCase{"LinesAppended",
                   [](TimerState& s) {
                       // Two new lines next to each other are one block, so a single rowsInserted
                       // covers both.
                       list(s).push_back(Segment{Uuid::random(), "F", 60, "", "", "", {}});
                       list(s).push_back(Segment{Uuid::random(), "G", 60, "", "", "", {}});
                   },
                   0, 0, 0, 1, 0, "ABCDEFG"},
        ChangeCase{"LineInsertedBeforeTheLoadedOne",
                   [](TimerState& s) {
                       list(s).insert(list(s).begin(), Segment{Uuid::random(), "Z", 60, "", "", "", {}});
                       // The list was edited directly, so the index has to be moved by hand from 1
                       // to 2. B then stays the loaded line, and no dataChanged is expected.
                       s.index = 2;
                   },
                   0, 0, 0, 1, 0, "ZABCDE"},
        ChangeCase{"LinesRemovedApart",
                   [](TimerState& s) {
                       // Rows 0 and 2 are not neighbours, so they leave in two separate
                       // rowsRemoved signals.
                       s.removeSegments({0, 2});
                   },
                   0, 0, 0, 0, 2, "BDE"},
        ChangeCase{"LoadedLineRemoved", [](TimerState& s) { s.removeSegments({1}); }, 0, 0, 0, 0, 1, "ACDE"},
        ChangeCase{"EverythingReplaced",
                   [](TimerState& s) {
                       // The new line has a fresh id that matches none of the old ones, so no row
                       // can be carried over and the model resets.
                       s.segments = std::vector<Segment>{Segment{Uuid::random(), "X", 60, "", "", "", {}}};
                       // The old index 1 would lie beyond the end of a list with one line.
                       s.index = -1;
                   },
                   0, 0, 1, 0, 0, "X"},
        ChangeCase{"RepeatedIdsFromAFile",
                   [](TimerState& s) {
                       // The copy keeps the id of A, so two lines share one id afterwards. Rows
                       // can then no longer be told apart by id, and a reset is expected instead
                       // of one inserted row.
                       Segment copy = s.segments[0];
                       list(s).push_back(copy);
                   },
                   0, 0, 1, 0, 0, "ABCDEA"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RunningOrderModel, CaptionsLengthsAndDifferences) {
    StoreHarness h;
    TimerState next = h.store->state();
    // Actual times around the planned length: 453 against 450 is 3 over and not red, 455 is 5 over
    // and red. 59.5 against 60 is half a second under, which is cut to whole seconds but keeps its
    // minus sign.
    next.segments = std::vector<Segment>{
        Segment{Uuid::random(), "Three over", 450, "Ana", "", "14:30", 453},
        Segment{Uuid::random(), "Five over", 450, "", "", "9:05", 455},
        Segment{Uuid::random(), "Ten under", 3723, "Bo", "", "", 3713},
        Segment{Uuid::random(), "Not run", 60, "", "", "", {}},
        Segment{Uuid::random(), "Just under", 60, "", "", "", 59.5},
    };
    h.store->setState(next);
    RunningOrderModel model(*h.store);
    struct Row {
        const char* caption;
        const char* length;
        const char* difference;
        bool red;
    } rows[] = {
        {"Ana \u00B7 at 14:30", "7:30", "+0:03", false},
        {"at 9:05", "7:30", "+0:05", true},
        {"Bo", "1:02:03", "\u22120:10", false},
        {"", "1:00", "", false},
        {"", "1:00", "\u22120:00", false},
    };
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex title = model.index(row, RunningOrderModel::titleColumn);
        const QModelIndex length = model.index(row, RunningOrderModel::lengthColumn);
        // The expected texts hold a middle dot and a true minus sign, which are several bytes each
        // in UTF-8, so they are decoded with fromUtf8.
        EXPECT_EQ(title.data(RunningOrderModel::captionRole).toString(),
                  QString::fromUtf8(rows[row].caption));
        EXPECT_EQ(length.data().toString(), QString::fromUtf8(rows[row].length));
        EXPECT_EQ(length.data(RunningOrderModel::differenceRole).toString(),
                  QString::fromUtf8(rows[row].difference));
        // A line that has not run has no difference text, so its colour is not checked.
        if (*rows[row].difference) {
            EXPECT_EQ(length.data(RunningOrderModel::differenceColorRole).value<QColor>(),
                      RunningOrderModel::differenceColor(rows[row].red));
        }
    }
}

} // namespace
} // namespace velmora::test
