// Importing a list from the running-order tab: the preview of the first lines in the encoding
// guessed, another encoding chosen there, and what "Add the lines" and Cancel leave in the running order.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "ui/import_preview.h"
#include "ui/running_order_view.h"
#include "ui_support.h"

namespace velmora::test {
namespace {

// Drives the running-order view's list import from the button to the store. SetUp builds and shows
// the view on the harness's store with scripted dialogs, so a test queues a path, clicks the
// import button and then works on the preview that appears as a child of the view. The preview's
// encoding box, table and note are found by object name, and the outcome is read from the view's
// own note and the store's segments. Nothing may reach the segments until the add button is
// clicked.
class ImportPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<RunningOrderView>(*h.store, dialogs);
        view->resize(440, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Chooses `file` in the file dialog and waits for the preview, which never blocks the test.
    ImportPreview* importing(const QString& file) {
        // Queued before the click, because the click makes the view ask for a file. Assigning the
        // whole list also drops any answer left from an earlier round.
        dialogs.openAnswers = {file};
        click(byAccessibleName<QAbstractButton>(view.get(), QStringLiteral("Import a list (CSV)")));
        ImportPreview* shown = nullptr;
        // The result can be ignored: after five seconds without a visible preview `shown` is still
        // null, and the callers assert on that.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (ImportPreview* preview : view->findChildren<ImportPreview*>())
                    if (preview->isVisible())
                        shown = preview;
                return shown != nullptr;
            },
            5000));
        return shown;
    }
    // A hidden label counts as no note, whatever text it still holds.
    QString note() const {
        auto* label = byName<QLabel>(view.get(), "noteLabel");
        return label->isVisibleTo(view.get()) ? label->text() : QString();
    }
    // Every row needs an item in this column, since item() gives null for an empty cell. A table
    // without rows gives an empty list.
    static QStringList column(ImportPreview* preview, int index) {
        auto* table = byName<QTableWidget>(preview, "previewTable");
        QStringList cells;
        for (int row = 0; row < table->rowCount(); ++row)
            cells << table->item(row, index)->text();
        return cells;
    }
    // A failed ASSERT here leaves only this helper: the test is marked failed but its caller runs
    // on with the old encoding.
    static void choose(ImportPreview* preview, const QString& encoding) {
        auto* box = byName<QComboBox>(preview, "encodingBox");
        const int index = box->findText(encoding);
        ASSERT_GE(index, 0) << encoding.toStdString();
        box->setCurrentIndex(index);
    }

    // Members are destroyed in reverse order, so the view goes before the store and the dialogs it
    // was built with.
    StoreHarness h;
    ScriptedDialogs dialogs;
    std::unique_ptr<RunningOrderView> view;
};

const QString cyrillic = QStringLiteral(VELMORA_TEST_DATA "/rundown_windows1251.csv");

TEST_F(ImportPreviewTest, ShowsTheFirstLinesInTheGuessedEncodingAndAnotherWhenChosen) {
    ImportPreview* preview = importing(cyrillic);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Import a list"));
    EXPECT_EQ(byName<QLabel>(preview, "fileLabel")->text(), QStringLiteral("rundown_windows1251.csv"));
    EXPECT_EQ(byName<QComboBox>(preview, "encodingBox")->currentText(), QStringLiteral("windows-1251"));
    const QStringList titles = column(preview, 0);
    ASSERT_EQ(titles.size(), ImportPreview::previewLines);
    EXPECT_EQ(titles[0], QStringLiteral("Открытие конференции"));
    EXPECT_EQ(titles[7], QStringLiteral("Награждение партнёров"));
    EXPECT_EQ(column(preview, 1).mid(0, 3),
              (QStringList{QStringLiteral("5:00"), QStringLiteral("10:00"), QStringLiteral("20:00")}));
    EXPECT_EQ(column(preview, 2)[0], QStringLiteral("Ирина Соколова"));
    EXPECT_TRUE(h.store->state().segments.empty()) << "nothing is added before the operator says so";

    choose(preview, QStringLiteral("windows-1252"));
    // The same bytes read differently: 0xCE 0xF2 is "От" in windows-1251 and "Îò" in windows-1252.
    EXPECT_EQ(column(preview, 0)[0], QStringLiteral("Îòêðûòèå êîíôåðåíöèè"));
    choose(preview, QStringLiteral("UTF-8"));
    // In UTF-8 0xCE must be followed by a byte from 0x80 to 0xBF; the file has 0xF2 there, so
    // decoding fails and the rows go.
    EXPECT_TRUE(column(preview, 0).isEmpty());
    EXPECT_EQ(byName<QLabel>(preview, "previewNote")->text(),
              QStringLiteral("The file cannot be read as UTF-8."));
    // A failed encoding must not end the preview: choosing a readable one brings the rows back.
    choose(preview, QStringLiteral("windows-1251"));
    EXPECT_EQ(column(preview, 0)[0], QStringLiteral("Открытие конференции"));
    EXPECT_TRUE(h.store->state().segments.empty());
}

// "Add the lines" adds them as the preview showed them, in the encoding chosen there; Cancel adds nothing.
TEST_F(ImportPreviewTest, AddsTheLinesInTheChosenEncodingOrNothingOnCancel) {
    struct Case {
        const char* encoding; // none: the guess stands
        const char* button;
        const char* firstTitle; // none: nothing is added
    };
    const Case cases[] = {
        {nullptr, "addButton", "Открытие конференции"},
        {"windows-1252", "addButton", "Îòêðûòèå êîíôåðåíöèè"},
        {"KOI8-R", "addButton", "нРЙПШРХЕ ЙНМТЕПЕМЖХХ"},
        {nullptr, "cancelButton", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding ? c.encoding : "guess");
        h.edit([](TimerState& state) { state.segments.clear(); });
        // The rounds share one view; a leftover "Added 11 lines." would end the next round's wait
        // before its import was done.
        byName<QLabel>(view.get(), "noteLabel")->clear();
        ImportPreview* preview = importing(cyrillic);
        ASSERT_NE(preview, nullptr);
        if (c.encoding)
            choose(preview, QString::fromLatin1(c.encoding));
        const QString shownFirst = column(preview, 0).value(0);
        const QString before = note();
        click(byName<QPushButton>(preview, c.button));
        if (!c.firstTitle) {
            // There is no event to wait for when nothing should happen, so a wrongly started
            // import gets 200 ms to show itself.
            QTest::qWait(200);
            EXPECT_TRUE(h.store->state().segments.empty());
            EXPECT_EQ(note(), before);
            continue;
        }
        // Waits for the prefix only, so that a wrong count fails the exact comparison below and is
        // printed there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return note().startsWith(QStringLiteral("Added ")); }, 10000));
        EXPECT_EQ(note(), QStringLiteral("Added 11 lines."));
        const auto& lines = h.store->state().segments;
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(QString::fromStdString(lines[0].title), QString::fromUtf8(c.firstTitle));
        EXPECT_EQ(QString::fromStdString(lines[0].title), shownFirst) << "added as previewed";
        EXPECT_EQ(lines[10].seconds, 600);
    }
}

// A file that cannot be previewed (gone, or a folder) goes straight to the import, whose sentence says why.
TEST_F(ImportPreviewTest, AFileThatCannotBeReadIsReportedWithoutAPreview) {
    for (const QString& path : {h.path(QStringLiteral("gone.csv")), h.dir.path()}) {
        // Both paths give the same sentence, so the first one's must be gone before the second is
        // waited for.
        byName<QLabel>(view.get(), "noteLabel")->clear();
        dialogs.openAnswers = {path};
        click(byAccessibleName<QAbstractButton>(view.get(), QStringLiteral("Import a list (CSV)")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !note().isEmpty(); }, 10000)) << path.toStdString();
        EXPECT_EQ(note(), QStringLiteral("That file could not be read."));
        // Stricter than a visibility check: not even a hidden preview may have been created.
        EXPECT_TRUE(view->findChildren<ImportPreview*>().isEmpty());
        EXPECT_TRUE(h.store->state().segments.empty());
    }
}

} // namespace
} // namespace velmora::test
