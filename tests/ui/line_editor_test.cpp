// The line editor: what it shows when it opens, what Save hands over and what Cancel keeps.
#include <gtest/gtest.h>
#include <ostream>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/line_editor.h"
#include "ui_support.h"

namespace velmora::test {
namespace {

// Each test calls open() to build an editor on a line, works its widgets by object name, and reads
// what the save callback left in `saved`. An empty `saved` means that nothing was handed over.
class LineEditorTest : public ::testing::Test {
protected:
    // Emptying `saved` first lets a test open the editor twice and still expect exactly one entry
    // after the second save. Assigning `editor` destroys the previous editor, so pointers from
    // field(), save() or forget() must not be kept across a call.
    void open(const Segment& opened) {
        saved.clear();
        editor = std::make_unique<LineEditor>(
            opened, [this](const Segment& s) { saved.push_back(s); }, [] { return noon; });
        editor->show();
    }
    QLineEdit* field(const char* name) const { return byName<QLineEdit>(editor.get(), name); }
    // The field is cleared first because key clicks add to the text already there. With an empty
    // `text` the clearing is all that happens, which is how the empty rows below are entered.
    void type(const char* name, const QString& text) {
        field(name)->clear();
        QTest::keyClicks(field(name), text);
    }
    QPushButton* save() const { return byName<QPushButton>(editor.get(), "saveButton"); }
    QPushButton* forget() const { return byName<QPushButton>(editor.get(), "forgetTimeButton"); }

    // The length is in seconds: 600 is shown as "10:00" and is the value that unreadable lengths
    // fall back to below.
    Segment line{Uuid::random(), "Keynote", 600, "Ana", "Mic 2", "14:30", {}};
    std::vector<Segment> saved;
    std::unique_ptr<LineEditor> editor;
};

TEST_F(LineEditorTest, OpensWithTheLineAndSavesItUnchanged) {
    line.notes = "Mic 2\nslides from USB";
    open(line);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Change line"));
    EXPECT_TRUE(editor->isModal());
    EXPECT_GE(editor->minimumWidth(), 420);
    EXPECT_GE(editor->minimumHeight(), 320);
    EXPECT_EQ(field("lineTitleField")->text(), QStringLiteral("Keynote"));
    EXPECT_EQ(field("lineTimeField")->text(), QStringLiteral("10:00"));
    EXPECT_EQ(field("lineSpeakerField")->text(), QStringLiteral("Ana"));
    EXPECT_EQ(field("lineStartField")->text(), QStringLiteral("14:30"));
    EXPECT_EQ(byName<QPlainTextEdit>(editor.get(), "lineNotesField")->toPlainText(),
              QStringLiteral("Mic 2\nslides from USB"));
    for (const char* name : {"lineTitleField", "lineTimeField", "lineSpeakerField", "lineStartField"})
        EXPECT_FALSE(field(name)->placeholderText().isEmpty()) << name;
    click(save());
    // An ASSERT, because the next line indexes `saved` and must not run on an empty vector.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], line);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(LineEditorTest, LengthsOfAnHourShowHours) {
    // 3723 = 1 * 3600 + 2 * 60 + 3, so the minutes get a leading zero once hours stand before
    // them.
    line.seconds = 3723;
    open(line);
    EXPECT_EQ(field("lineTimeField")->text(), QStringLiteral("1:02:03"));
}

struct TimeCase {
    const char* typed;
    std::int64_t seconds;
};

// Test names and failures show what was typed, not the bytes of the row.
void PrintTo(const TimeCase& row, std::ostream* out) {
    *out << '"' << row.typed << "\" -> " << row.seconds << " s";
}

// The second base supplies GetParam(), the first the editor and its helpers; TEST_P needs both
// here.
class LineEditorTimes : public LineEditorTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(LineEditorTimes, ReadableLengthsReplaceTheOldOneOthersKeepIt) {
    open(line);
    type("lineTimeField", QString::fromLatin1(GetParam().typed));
    click(save());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].seconds, GetParam().seconds);
}

// A bare number counts as minutes (12 * 60 = 720), and a colon splits minutes from seconds (7 * 60
// + 30 = 450). The rows that expect 600 keep the line's old length: zero, negative, empty and
// unreadable input, and 100:00:01, which would be 360001 seconds.
INSTANTIATE_TEST_SUITE_P(LineEditor, LineEditorTimes,
                         ::testing::Values(TimeCase{"12", 720}, TimeCase{"7:30", 450}, TimeCase{"0:01", 1},
                                           TimeCase{"0", 600}, TimeCase{"0:00", 600},
                                           TimeCase{"nonsense", 600}, TimeCase{"", 600}, TimeCase{"-5", 600},
                                           TimeCase{"100:00:01", 600}));

struct StartCase {
    const char* typed;
    const char* saved;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase.
void PrintTo(const StartCase& row, std::ostream* out) {
    *out << '"' << row.typed << "\" -> \"" << row.saved << '"';
}

class LineEditorStarts : public LineEditorTest, public ::testing::WithParamInterface<StartCase> {};

// Unlike a length, a start that can't be read does not fall back to the old value: the line opens
// with 14:30 and is saved with an empty start.
TEST_P(LineEditorStarts, PlannedStartsThatAreNoTimeOfDayAreDropped) {
    open(line);
    type("lineStartField", QString::fromLatin1(GetParam().typed));
    click(save());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].startAt, GetParam().saved);
}

// A valid time is saved as typed, so 9:05 gains no leading zero.
INSTANTIATE_TEST_SUITE_P(LineEditor, LineEditorStarts,
                         ::testing::Values(StartCase{"9:05", "9:05"}, StartCase{"23:59", "23:59"},
                                           StartCase{"25:99", ""}, StartCase{"soon", ""}, StartCase{"", ""}));

TEST_F(LineEditorTest, BlankTitleCannotBeSavedAndSpacesAroundOneAreKept) {
    open(line);
    type("lineTitleField", QStringLiteral("  \t "));
    EXPECT_FALSE(save()->isEnabled());
    QTest::keyClick(field("lineTitleField"), Qt::Key_Return); // the default button stays off too
    EXPECT_TRUE(saved.empty());
    type("lineTitleField", QStringLiteral("  Panel  "));
    EXPECT_TRUE(save()->isEnabled());
    type("lineSpeakerField", QStringLiteral(" Bo "));
    click(save());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].title, "  Panel  ");
    EXPECT_EQ(saved[0].speaker, " Bo ");
    EXPECT_EQ(saved[0].id, line.id);
}

TEST_F(LineEditorTest, ForgetTheTimeIsOfferedOnlyForARunLine) {
    open(line);
    EXPECT_FALSE(forget()->isVisible());
    line.actual = 612;
    open(line);
    EXPECT_TRUE(forget()->isVisible());
}

// The click hides the button at once, but the line's time is dropped only in what Save hands over.
// The first half cancels after the click, the second repeats it with Save on a new editor.
TEST_F(LineEditorTest, ForgettingTheTimeReachesTheLineOnlyBySave) {
    line.actual = 612;
    open(line);
    click(forget());
    EXPECT_FALSE(forget()->isVisible());
    click(byName<QPushButton>(editor.get(), "cancelButton"));
    EXPECT_TRUE(saved.empty()) << "Cancel hands nothing over";
    EXPECT_EQ(editor->result(), QDialog::Rejected);

    open(line);
    click(forget());
    click(save());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved[0].actual);
}

} // namespace
} // namespace velmora::test
