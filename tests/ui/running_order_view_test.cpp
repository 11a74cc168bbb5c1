// The running-order tab used through its controls: the add-line form, the row buttons, Delete on
// selected rows, saving from the line editor, import, export, the footer and the timing report.
#include <gtest/gtest.h>
#include <ostream>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "ui/import_preview.h"
#include "ui/line_editor.h"
#include "ui/running_order_model.h"
#include "ui/running_order_view.h"
#include "ui_support.h"

namespace velmora::test {
namespace {

// Tests put lines into the Store through h, before or after open(), and then work the view by its
// named controls. What the operator would see is read back from the widgets, and the outcome from
// the Store's state.
class RunningOrderViewTest : public ::testing::Test {
protected:
    // Separate from the set-up, so that a test can fill the Store before the view exists. The
    // ASSERT leaves only this function when it fails; the calling test carries on.
    void open() {
        view = std::make_unique<RunningOrderView>(*h.store, dialogs);
        view->resize(440, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Gives the message the operator sees, or an empty string while the label is hidden.
    // isVisibleTo asks whether the label would show with the view, so the answer does not depend
    // on the window itself being visible.
    QString note() const {
        auto* label = byName<QLabel>(view.get(), "noteLabel");
        return label->isVisibleTo(view.get()) ? label->text() : QString();
    }
    // Row buttons carry the title of their line, as in "Remove A", so a test can pick the button
    // of one line. The result is null when there is no such button, which some tests check for.
    QAbstractButton* button(const QString& accessibleName) const {
        return byAccessibleName<QAbstractButton>(view.get(), accessibleName);
    }
    void type(const char* field, const QString& text) {
        auto* edit = byName<QLineEdit>(view.get(), field);
        edit->clear();
        edit->insert(text); // as typed or pasted; a typed tab would move the focus instead
    }

    // The view holds references to the Store and to the dialogs. Members are destroyed in reverse
    // order, so the view has to stay declared last.
    StoreHarness h;
    ScriptedDialogs dialogs;
    std::unique_ptr<RunningOrderView> view;
};

struct AddCase {
    const char* name;
    const char* title;
    const char* time;
    bool added;
    // Read only when added is true; the refused cases leave it at 0.
    std::int64_t seconds;
};

// Test names and failures show the row's name, not the bytes of the row.
void PrintTo(const AddCase& row, std::ostream* out) {
    *out << row.name;
}

class AddLine : public RunningOrderViewTest, public ::testing::WithParamInterface<AddCase> {};

// A line that is accepted empties all three fields for the next one. A line that is refused shows
// the message and leaves the typed title and time in place, so that they can be corrected.
TEST_P(AddLine, AddsValidLinesAndExplainsTheRest) {
    const AddCase& c = GetParam();
    open();
    type("titleField", QString::fromUtf8(c.title));
    type("speakerField", QStringLiteral("Ana"));
    type("timeField", QString::fromUtf8(c.time));
    click(button(QStringLiteral("Add")));

    const auto& lines = h.store->state().segments;
    if (c.added) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].title, c.title) << "the title is kept as typed";
        EXPECT_EQ(lines[0].seconds, c.seconds);
        EXPECT_EQ(lines[0].speaker, "Ana");
        EXPECT_FALSE(lines[0].actual);
        EXPECT_EQ(note(), QString());
        for (const char* field : {"titleField", "speakerField", "timeField"})
            EXPECT_TRUE(byName<QLineEdit>(view.get(), field)->text().isEmpty()) << field;
    } else {
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(note(), QString::fromLatin1(addLineMessage));
        EXPECT_EQ(byName<QLineEdit>(view.get(), "titleField")->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(byName<QLineEdit>(view.get(), "timeField")->text(), QString::fromUtf8(c.time));
    }
}

// A plain number is minutes, so "5" is 300 seconds, and "7:30" is 7 * 60 + 30 = 450. Spaces around
// a title are kept, but a title of nothing but spaces or a tab is refused, as are a zero, missing
// or negative time and one with words in it.
INSTANTIATE_TEST_SUITE_P(
    RunningOrderView, AddLine,
    ::testing::Values(AddCase{"SpacesAroundTheTitleAreKept", " Keynote ", "5", true, 300},
                      AddCase{"MinutesAndSeconds", "Talk", "7:30", true, 450},
                      AddCase{"TitleOfSpacesOnly", "   ", "5", false, 0},
                      AddCase{"TitleOfATab", "\t", "5", false, 0}, AddCase{"ZeroTime", "Talk", "0", false, 0},
                      AddCase{"ZeroMinutesAndSeconds", "Talk", "0:00", false, 0},
                      AddCase{"NoTime", "Talk", "", false, 0},
                      AddCase{"WordsForTime", "Talk", "7 min", false, 0},
                      AddCase{"NegativeTime", "Talk", "-5", false, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// The first click, on an empty form, is there to bring up the message. Without it the last check
// would pass even if a successful add never cleared anything.
TEST_F(RunningOrderViewTest, ReturnInTheFormAddsAndASuccessClearsTheOldMessage) {
    open();
    click(button(QStringLiteral("Add")));
    EXPECT_EQ(note(), QString::fromLatin1(addLineMessage));
    type("titleField", QStringLiteral("Opening"));
    type("timeField", QStringLiteral("10"));
    QTest::keyClick(byName<QLineEdit>(view.get(), "timeField"), Qt::Key_Return);
    EXPECT_EQ(h.titles(), "Opening");
    EXPECT_EQ(note(), QString());
}

struct KeepLoadedCase {
    const char* name;
    const char* action; // "Duplicate" or "Remove"
    const char* line;
    // Row of the loaded line before the button is pressed, or -1 for none; index below is the row
    // afterwards.
    std::int64_t loaded;
    const char* expected;
    std::int64_t index;
};

// Test names and failures show the row's name, not the bytes of the row.
void PrintTo(const KeepLoadedCase& row, std::ostream* out) {
    *out << row.name;
}

class KeepLoaded : public RunningOrderViewTest, public ::testing::WithParamInterface<KeepLoadedCase> {};

// The timer runs while a row button changes the list. The loaded index has to follow its line, and
// the timer has to go on running even when that line itself is removed.
TEST_P(KeepLoaded, RowButtonsKeepTheLoadedLine) {
    const KeepLoadedCase& c = GetParam();
    h.lines("ABC", c.loaded);
    h.store->send(Command::start());
    open();
    // Builds the accessible name of the row button, for example "Duplicate A".
    click(button(QString::fromLatin1(c.action) + QLatin1Char(' ') + QLatin1String(c.line)));

    const TimerState& s = h.store->state();
    EXPECT_EQ(h.titles(), c.expected);
    EXPECT_EQ(s.index, c.index);
    EXPECT_TRUE(s.running) << "the timer itself is not touched";
    // With a line still loaded, the timer shows that line's title. When the loaded line was
    // removed, the index is -1 and the title and speaker must be empty.
    if (c.index >= 0) {
        EXPECT_EQ(s.title, h.store->state().segments[std::size_t(c.index)].title);
    } else {
        EXPECT_EQ(s.title, "");
        EXPECT_EQ(s.speaker, "");
    }
    // A copy is a new line: its own id and no actual time.
    if (std::string(c.action) == "Duplicate") {
        // A set drops repeated ids, so it is as large as the list only if every line has an id of
        // its own.
        std::set<std::string> ids;
        for (const Segment& line : s.segments)
            ids.insert(line.id.text());
        EXPECT_EQ(ids.size(), s.segments.size());
    }
    EXPECT_EQ(view->model()->rowCount(), int(s.segments.size()));
}

// A copy goes in right after its original. Duplicating A in ABC moves the loaded C from 2 to 3,
// while duplicating the loaded C leaves the index at 2, on the original. Removing A moves the
// loaded B from 1 to 0, and removing B itself gives -1.
INSTANTIATE_TEST_SUITE_P(
    RunningOrderView, KeepLoaded,
    ::testing::Values(KeepLoadedCase{"DuplicateBeforeTheLoaded", "Duplicate", "A", 2, "AABC", 3},
                      KeepLoadedCase{"DuplicateTheLoaded", "Duplicate", "C", 2, "ABCC", 2},
                      KeepLoadedCase{"DuplicateWithNoneLoaded", "Duplicate", "B", -1, "ABBC", -1},
                      KeepLoadedCase{"RemoveBeforeTheLoaded", "Remove", "A", 1, "BC", 0},
                      KeepLoadedCase{"RemoveTheLoaded", "Remove", "B", 1, "AC", -1},
                      KeepLoadedCase{"RemoveAfterTheLoaded", "Remove", "C", 1, "AB", 1}),
    [](const auto& p) { return std::string(p.param.name); });

// The copy stands at row 1, right below its original. The original keeps the time it took, and the
// copy has none because it has not run yet.
TEST_F(RunningOrderViewTest, DuplicateDropsTheActualTime) {
    h.lines("AB");
    TimerState next = h.store->state();
    next.segments.edit()[0].actual = 320;
    h.store->setState(next);
    open();
    click(button(QStringLiteral("Duplicate A")));
    ASSERT_EQ(h.titles(), "AAB");
    EXPECT_TRUE(h.store->state().segments[0].actual);
    EXPECT_FALSE(h.store->state().segments[1].actual);
}

// The cap is the Store's: a full running order refuses Add and Duplicate with a sentence, and what
// was typed stays.
TEST_F(RunningOrderViewTest, AddAndDuplicateStopAtTheLineCap) {
    // One line short of the cap, so that the first Duplicate still succeeds and fills the list,
    // and the second is the first one to be refused.
    std::vector<Segment> many(limits::longestRunningOrder - 1);
    for (Segment& line : many) {
        line.title = "L";
        line.seconds = 60;
    }
    ASSERT_EQ(h.store->appendLines(many), Store::Edit::done);
    open();
    click(button(QStringLiteral("Duplicate L")));
    ASSERT_EQ(h.store->state().segments.size(), limits::longestRunningOrder);
    EXPECT_EQ(note(), QString());

    // Copied by value, to be compared with the first line after both refusals.
    const Segment first = h.store->state().segments[0];
    click(button(QStringLiteral("Duplicate L")));
    EXPECT_EQ(note(), QString::fromUtf8(fullMessage));
    type("titleField", QStringLiteral("Encore"));
    type("timeField", QStringLiteral("5"));
    click(button(QStringLiteral("Add")));
    EXPECT_EQ(h.store->state().segments.size(), limits::longestRunningOrder);
    EXPECT_EQ(h.store->state().segments[0], first);
    EXPECT_EQ(note(), QString::fromUtf8(fullMessage));
    EXPECT_EQ(byName<QLineEdit>(view.get(), "titleField")->text(), QStringLiteral("Encore"));
}

// The names must change together with the title. After the rename a button for "Remove Opening"
// has to exist, and none may be left under "Remove A".
TEST_F(RunningOrderViewTest, RowButtonsAreNamedAfterTheirLineAndFollowItsTitle) {
    h.lines("AB");
    open();
    for (const char* name : {"Load A", "Change A", "Duplicate A", "Remove A", "Load B", "Remove B"})
        EXPECT_NE(button(QString::fromLatin1(name)), nullptr) << name;
    TimerState next = h.store->state();
    next.segments.edit()[0].title = "Opening";
    h.store->setState(next);
    EXPECT_NE(button(QStringLiteral("Remove Opening")), nullptr);
    EXPECT_EQ(button(QStringLiteral("Remove A")), nullptr);
    click(button(QStringLiteral("Load B")));
    EXPECT_EQ(h.store->state().index, 1);
    EXPECT_EQ(h.store->state().title, "B");
}

TEST_F(RunningOrderViewTest, DeleteKeyRemovesExactlyTheSelectedRows) {
    h.lines("ABCDE", 2);
    open();
    QTableView* list = view->list();
    // The key press is meant for the table, so the table gets the focus first, as it would from a
    // click.
    list->setFocus();
    // Select without Clear adds to the selection, so after both calls rows 1 and 3 are selected
    // and row 2 between them is not.
    list->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(view->model()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(h.titles(), "ACE");
    // Of the two removed lines only B stood above C, so the index goes from 2 to 1.
    EXPECT_EQ(h.store->state().index, 1) << "C is still the loaded line";
}

// The editor was opened for B, which is gone by the time of saving. The save must neither bring B
// back nor write its title to C, which now stands at row 1 where B was.
TEST_F(RunningOrderViewTest, SavingAnEditOfALineRemovedMeanwhileChangesNothing) {
    h.lines("ABC", 0);
    open();
    click(button(QStringLiteral("Change B")));
    LineEditor* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    auto* title = byName<QLineEdit>(editor, "lineTitleField");
    title->clear();
    QTest::keyClicks(title, QStringLiteral("Changed"));

    TimerState next = h.store->state(); // another edit removes B while the editor is open
    next.removeSegments({1});
    h.store->setState(next);
    // Taken after B was removed, so that only an effect of the save would show as a difference.
    const TimerState before = h.store->state();
    click(byName<QPushButton>(editor, "saveButton"));
    EXPECT_EQ(h.store->state(), before);
    EXPECT_EQ(h.titles(), "AC");
}

// Loading B gives the timer B's length of 300 seconds. Saving then changes the line and the
// timer's title and speaker, but the timer keeps 300 while the line already says 12 minutes, which
// is 720 seconds.
TEST_F(RunningOrderViewTest, EditOfTheLoadedLineRenamesTheTimerButKeepsItsLength) {
    h.lines("ABC", -1, 300);
    h.store->send(Command::load(1));
    open();
    click(button(QStringLiteral("Change B")));
    LineEditor* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    for (auto [field, text] : {std::pair{"lineTitleField", "Keynote"}, std::pair{"lineTimeField", "12"},
                               std::pair{"lineSpeakerField", "Bo"}}) {
        auto* edit = byName<QLineEdit>(editor, field);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    click(byName<QPushButton>(editor, "saveButton"));

    const TimerState& s = h.store->state();
    EXPECT_EQ(s.segments[1].title, "Keynote");
    EXPECT_EQ(s.segments[1].seconds, 720);
    EXPECT_EQ(s.title, "Keynote");
    EXPECT_EQ(s.speaker, "Bo");
    EXPECT_EQ(s.duration, 300) << "a new length waits until the line is loaded again";
    EXPECT_EQ(s.index, 1);
    // Lets pending events run, so that an editor which closes itself through the event loop is
    // gone before the check.
    QTest::qWait(0);
    EXPECT_EQ(view->editor(), nullptr) << "the editor closes after saving";
}

// The counterpart of the test above: A is loaded and C is edited, so the new title must appear in
// the list and not on the timer.
TEST_F(RunningOrderViewTest, EditOfAnotherLineLeavesTheTimerAlone) {
    h.lines("ABC", 0);
    open();
    click(button(QStringLiteral("Change C")));
    auto* title = byName<QLineEdit>(view->editor(), "lineTitleField");
    title->clear();
    QTest::keyClicks(title, QStringLiteral("Close"));
    click(byName<QPushButton>(view->editor(), "saveButton"));
    EXPECT_EQ(h.titles(), "ABClose");
    EXPECT_EQ(h.store->state().title, "A");
}

// The button is disabled while the list is empty and must become enabled when lines arrive with
// the view already open. The exported file is then compared byte for byte.
TEST_F(RunningOrderViewTest, ExportSuggestsTheNameAndWritesTheActualTimes) {
    open();
    auto* exportButton = button(QStringLiteral("Export with times"));
    EXPECT_FALSE(exportButton->isEnabled()) << "nothing to export";
    h.lines("AB", -1, 450);
    EXPECT_TRUE(exportButton->isEnabled());
    TimerState next = h.store->state();
    // A fraction on purpose: 455.7 is written as 7:35 and the 5.7 seconds over as +0:05, so both
    // are cut to whole seconds and not rounded up.
    next.segments.edit()[0].actual = 455.7;
    h.store->setState(next);

    const QString path = h.path(QStringLiteral("out.csv"));
    // One answer for one export. It is used up by the first click, so the second click further
    // down counts as a cancelled dialog.
    dialogs.saveAnswers = {path};
    click(exportButton);
    ASSERT_EQ(dialogs.suggestedNames.size(), 1u);
    EXPECT_EQ(dialogs.suggestedNames[0], QStringLiteral("Running order.csv"));
    EXPECT_EQ(dialogs.suffixes[0], QStringLiteral("csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark and ends its rows with CR LF. B has not run,
    // so its last two columns are empty but their commas are still written.
    EXPECT_EQ(file.readAll(),
              QByteArray("\xEF\xBB\xBFTitle,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n"
                         "A,7:30,Speaker A,,,7:35,+0:05\r\n"
                         "B,7:30,Speaker B,,,,\r\n"));
    EXPECT_EQ(note(), QString());

    click(exportButton); // cancelled: nothing happens
    EXPECT_EQ(note(), QString());
}

// The folder does not exist, so the file cannot be created, and the operator must be told instead
// of the click passing in silence.
TEST_F(RunningOrderViewTest, ExportThatCannotBeWrittenSaysSo) {
    h.lines("A");
    open();
    dialogs.saveAnswers = {h.path(QStringLiteral("no such folder/out.csv"))};
    click(button(QStringLiteral("Export with times")));
    EXPECT_EQ(note(), QString::fromLatin1(exportFailedMessage));
}

TEST_F(RunningOrderViewTest, ImportAppendsTheLinesAndTellsHowMany) {
    h.lines("A", 0);
    open();
    // The preview opens without blocking; its "Add the lines" hands the file to the Store.
    const auto addInPreview = [&] {
        ImportPreview* preview = nullptr;
        // The result is dropped because the ASSERT_NE after it reports a timeout: the pointer is
        // then still null.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                // A preview from an earlier import may still be a child of the view, so only a
                // visible one counts as the one just opened.
                for (ImportPreview* shown : view->findChildren<ImportPreview*>())
                    if (shown->isVisible())
                        preview = shown;
                return preview != nullptr;
            },
            5000));
        ASSERT_NE(preview, nullptr);
        click(byAccessibleName<QAbstractButton>(preview, QStringLiteral("Add the lines")));
    };
    dialogs.openAnswers = {QStringLiteral(VELMORA_TEST_DATA "/rundown_quoted.csv")};
    click(button(QStringLiteral("Import a list (CSV)")));
    addInPreview();
    // The file is read away from this thread; the sentence comes once the lines are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !note().isEmpty(); }, 10000));
    // Imported lines go to the end, so A stays first and stays loaded at index 0.
    ASSERT_GT(h.store->state().segments.size(), 1u);
    EXPECT_EQ(h.store->state().segments[0].title, "A");
    EXPECT_EQ(h.store->state().index, 0);
    EXPECT_TRUE(note().startsWith(QStringLiteral("Added "))) << note().toStdString();
    EXPECT_EQ(view->model()->rowCount(), int(h.store->state().segments.size()));

    const auto count = h.store->state().segments.size();
    // With no answer left the dialog counts as cancelled. The note of the earlier import must
    // stay, neither cleared nor replaced.
    dialogs.openAnswers = {}; // cancelled: the note and the lines stay
    const QString before = note();
    click(button(QStringLiteral("Import a list (CSV)")));
    EXPECT_EQ(h.store->state().segments.size(), count);
    EXPECT_EQ(note(), before);

    QFile empty(h.path(QStringLiteral("empty.csv")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("Title,Time\r\n\r\n");
    // Closing writes the buffered bytes to disk before the view opens the same file. It holds a
    // header and a blank row, so there is no line to add.
    empty.close();
    dialogs.openAnswers = {empty.fileName()};
    click(button(QStringLiteral("Import a list (CSV)")));
    addInPreview();
    // The earlier note is still showing, so waiting for any text would end at once. The wait is
    // for a text that differs from it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return note() != before; }, 10000));
    EXPECT_EQ(note(), QStringLiteral("No lines with a title and a time were found in that file."));
    EXPECT_EQ(h.store->state().segments.size(), count);
}

// The footer and the hint take turns: the hint shows for an empty list, the footer once there are
// lines. Each call of lines replaces the whole list, so the totals are 1 * 300 = 5:00 and 5 * 900
// = 4500 seconds, which is 1:15:00.
TEST_F(RunningOrderViewTest, FooterCountsTheLinesAndTheHintShowsWhenEmpty) {
    open();
    auto* footer = byName<QLabel>(view.get(), "footerLabel");
    auto* hint = byName<QLabel>(view.get(), "hintLabel");
    EXPECT_FALSE(footer->isVisible());
    EXPECT_TRUE(hint->isVisible());
    h.lines("A", -1, 300);
    EXPECT_EQ(footer->text(), QStringLiteral("1 lines, 5:00 in total. Drag lines to reorder."));
    EXPECT_FALSE(hint->isVisible());
    h.lines("ABCDE", -1, 900);
    EXPECT_EQ(footer->text(), QStringLiteral("5 lines, 1:15:00 in total. Drag lines to reorder."));
}

// Runs A and B by moving the clock by hand, so the times are exact. A line enters the report when
// the timer leaves it, either by going to the next line or by loading another one.
TEST_F(RunningOrderViewTest, TimingReportShowsFinishedLinesNewestFirstUntilCleared) {
    h.lines("AB", -1, 60);
    open();
    auto* report = byName<QTreeWidget>(view.get(), "timingReport");
    EXPECT_FALSE(report->isVisible());
    EXPECT_EQ(button(QStringLiteral("Clear the report")), nullptr);

    h.store->send(Command::load(0));
    h.store->send(Command::start());
    // 70.9 seconds against 60 is reported as 1:10 and +0:10, with the fraction cut off in both.
    h.time += 70.9;
    h.store->send(Command::next());
    h.store->send(Command::start());
    h.time += 50;
    h.store->send(Command::next());  // B is the last line: nothing happens
    h.store->send(Command::load(0)); // finishes B

    // B finished last and is the top row, with 50 of 60 seconds, so 10 under. A is below it, 10
    // seconds over and in the red that differenceColor gives for true.
    ASSERT_TRUE(report->isVisible());
    ASSERT_EQ(report->topLevelItemCount(), 2);
    EXPECT_EQ(report->topLevelItem(0)->text(0), QStringLiteral("B"));
    EXPECT_EQ(report->topLevelItem(0)->text(1), QStringLiteral("0:50 of 1:00"));
    EXPECT_EQ(report->topLevelItem(0)->text(2), QStringLiteral("\u22120:10"));
    EXPECT_EQ(report->topLevelItem(1)->text(1), QStringLiteral("1:10 of 1:00"));
    EXPECT_EQ(report->topLevelItem(1)->text(2), QStringLiteral("+0:10"));
    EXPECT_EQ(report->topLevelItem(1)->foreground(2).color(), RunningOrderModel::differenceColor(true));

    click(button(QStringLiteral("Clear the report")));
    EXPECT_TRUE(h.store->state().log.empty());
    EXPECT_FALSE(report->isVisible());
}

// Both directions are checked: a click on a switch changes the Store, and a change in the Store
// moves the switch.
TEST_F(RunningOrderViewTest, SwitchesSendCommandsAndFollowTheStoreWithoutEcho) {
    open();
    auto* autoNext =
        byAccessibleName<QCheckBox>(view.get(), QStringLiteral("Move to the next line by itself"));
    auto* schedule =
        byAccessibleName<QCheckBox>(view.get(), QStringLiteral("Start lines at their planned time"));
    ASSERT_NE(autoNext, nullptr);
    ASSERT_NE(schedule, nullptr);
    click(autoNext);
    EXPECT_TRUE(h.store->state().autoNext);
    click(schedule);
    EXPECT_TRUE(h.store->state().autoSchedule);
    // Read after both clicks, so that only the command from outside is counted. It raises rev by
    // one; if the switch answered its own refresh with another command, rev would rise further.
    const auto rev = h.store->state().rev;
    h.store->send(Command::autoNext(false)); // from a browser
    EXPECT_FALSE(autoNext->isChecked());
    EXPECT_EQ(h.store->state().rev, rev + 1) << "the refresh sent nothing back";
}

// Equal vertical centres mean the title field and the button share a row. In the narrow view the
// button must lie wholly below the field and still end within the view's width.
TEST_F(RunningOrderViewTest, FormTakesOneRowWhenWideAndTwoWhenNarrow) {
    open();
    auto* title = byName<QLineEdit>(view.get(), "titleField");
    auto* add = byName<QPushButton>(view.get(), "addButton");
    view->resize(900, 700);
    // The new layout is applied through the event loop, so events have to run before positions are
    // read.
    QTest::qWait(0);
    EXPECT_EQ(title->geometry().center().y(), add->geometry().center().y());
    view->resize(380, 700);
    QTest::qWait(0);
    EXPECT_LT(title->geometry().bottom(), add->geometry().top());
    EXPECT_LE(add->geometry().right(), view->width());
}

// A finished line and two rows are set up first, so that the row buttons, the timing report and
// its clear button are there to be checked along with the form.
TEST_F(RunningOrderViewTest, EveryControlHasANameAndAnAccessibleName) {
    h.lines("AB");
    h.store->send(Command::load(0));
    h.store->send(Command::start());
    h.time += 5;
    h.store->send(Command::next());
    open();
    for (QWidget* w : view->findChildren<QWidget*>()) {
        // Only widgets of these four kinds are checked; labels and plain containers are passed
        // over. findChildren goes through all levels, so buttons inside the rows are included.
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QTableView*>(w) && !qobject_cast<QTreeWidget*>(w))
            continue;
        if (w->parentWidget() == view->list())
            continue; // the table's own corner button, hidden with its headers
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

} // namespace
} // namespace velmora::test
