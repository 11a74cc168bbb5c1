// The settings tab through its controls: steppers and switches send their commands, the look changes
// as a whole copy, the logo note, the quick-message list and the feature-request link.
#include <gtest/gtest.h>
#include <ostream>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QUrlQuery>

#include "store/look.h"
#include "ui/settings_panel.h"
#include "ui/support.h"
#include "ui_support.h"

namespace velmora::test {
namespace {

// Each test gets its own store and temporary folder. A test first puts the store in the state it
// needs, then calls open(), then works the controls and reads the result back from the store.
class SettingsPanelTest : public ::testing::Test {
protected:
    // The panel is built from the store as it is at this moment. An ASSERT that fails in here ends
    // only this function, not the test that called it.
    void open() {
        panel = std::make_unique<SettingsPanel>(*h.store, dialogs, urls);
        panel->resize(440, 900);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    // Looks a control up by object name. ASSERT needs a function that returns void, so a missing
    // control is recorded with EXPECT and null is returned.
    template <class T = QWidget>
    T* named(const char* name) const {
        T* w = byName<T>(panel.get(), name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Goes through the field and its button, so the panel's own trimming, cutting and refusing
    // apply. setQuick() below writes to the store directly and passes by those rules.
    void addQuick(const QString& text) {
        auto* field = named<QLineEdit>("newQuickField");
        field->clear();
        field->insert(text);
        click(named<QPushButton>("addQuickButton"));
    }
    // Changes a copy of the current look, so colours, typeface and logo revision stay as they
    // were.
    void setQuick(std::vector<std::string> quick) {
        Look look = h.store->look();
        look.quick = std::move(quick);
        h.store->setLook(look);
    }
    // The file closes when this function returns, so the bytes are written out before the panel is
    // given the path.
    QString writeFile(const char* name, const QByteArray& bytes) {
        QFile file(h.path(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Members are destroyed in reverse order, so the panel, declared last, goes before the store,
    // dialogs and opener it was built with.
    StoreHarness h;
    ScriptedDialogs dialogs;
    RecordingUrlOpener urls;
    std::unique_ptr<SettingsPanel> panel;
};

TEST_F(SettingsPanelTest, SteppersShowTheThresholdsAndStepWithinTheirRange) {
    open();
    EXPECT_EQ(named<QLabel>("warnLabel")->text(), QStringLiteral("Warning at 2:00 left"));
    EXPECT_EQ(named<QLabel>("dangerLabel")->text(), QStringLiteral("Last call at 0:30 left"));
    // One step is 10 seconds for the warning and 5 for the last call: 120 becomes 130, shown as
    // 2:10, and 30 becomes 35.
    named<QSpinBox>("warnStepper")->stepUp();
    named<QSpinBox>("dangerStepper")->stepUp();
    EXPECT_EQ(h.store->state().warnAt, 130);
    EXPECT_EQ(h.store->state().dangerAt, 35);
    EXPECT_EQ(named<QLabel>("warnLabel")->text(), QStringLiteral("Warning at 2:10 left"));

    h.store->send(Command::warnAt(3600));
    EXPECT_EQ(named<QLabel>("warnLabel")->text(), QStringLiteral("Warning at 1:00:00 left"));
    // The revision tells whether a command reached the state. At the upper end of 3600 the step
    // has nothing to change, so the revision must stay the same.
    const auto rev = h.store->state().rev;
    named<QSpinBox>("warnStepper")->stepUp();
    EXPECT_EQ(h.store->state().warnAt, 3600);
    EXPECT_EQ(h.store->state().rev, rev) << "no step above an hour";
    // This command itself raises the revision by one. The step down from 0 must add nothing, hence
    // rev + 1 at the end.
    h.store->send(Command::warnAt(0));
    named<QSpinBox>("warnStepper")->stepDown();
    EXPECT_EQ(h.store->state().warnAt, 0);
    EXPECT_EQ(h.store->state().rev, rev + 1);
}

// The member pointer lets a single loop read and write a different flag of TimerState for each
// switch.
struct SwitchCase {
    const char* widget;
    const char* label;
    bool TimerState::*field;
};

TEST_F(SettingsPanelTest, SwitchesSendTheirCommandsAndFollowChangesFromElsewhere) {
    open();
    const SwitchCase cases[] = {
        {"chimeSwitch", "Sound at warning, last call and zero", &TimerState::chime},
        {"showSecondsSwitch", "Show seconds", &TimerState::showSeconds},
        {"showClockSwitch", "Show the time of day at the bottom", &TimerState::showClock},
        {"showNextSwitch", "Show what comes next", &TimerState::showNext},
        {"showScheduleSwitch", "Show ahead / behind schedule", &TimerState::showSchedule},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.widget);
        auto* box = named<QCheckBox>(c.widget);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.label));
        const bool before = h.store->state().*c.field;
        EXPECT_EQ(box->isChecked(), before);
        click(box);
        EXPECT_EQ(h.store->state().*c.field, !before);
        // The same change made by a browser shows here and sends nothing back.
        TimerState next = h.store->state();
        // Puts the flag back through the store instead of the box. The box must follow, and the
        // unchanged revision shows that updating it did not send a command of its own.
        next.*c.field = before;
        const auto rev = next.rev;
        h.store->setState(next);
        EXPECT_EQ(box->isChecked(), before);
        EXPECT_EQ(h.store->state().rev, rev);
    }
}

TEST_F(SettingsPanelTest, TypefaceChoiceStoresItsValue) {
    open();
    auto* choice = named<QComboBox>("typefaceChoice");
    EXPECT_EQ(choice->currentText(), QStringLiteral("Rounded"));
    // Rounded is the starting choice and so comes last: in this order every entry differs from the
    // one stored before it.
    const std::pair<const char*, const char*> entries[] = {
        {"Monospaced", "mono"}, {"Standard", "default"}, {"Serif", "serif"}, {"Rounded", "rounded"}};
    for (auto [entry, value] : entries) {
        const int at = choice->findText(QString::fromLatin1(entry));
        ASSERT_GE(at, 0) << entry;
        // A combo box emits activated only when a person picks an entry, not when the index is set
        // from code, so the test emits it itself.
        emit choice->activated(at);
        EXPECT_EQ(h.store->look().font, value);
    }
}

TEST_F(SettingsPanelTest, ColourPickerStoresUpperCaseHexAndCancelKeepsIt) {
    open();
    // The first click takes the colour, the second the empty answer, which stands for a cancelled
    // dialog.
    dialogs.colorAnswers = {QColor(0x12, 0xAB, 0xEF), std::nullopt};
    click(named<QPushButton>("backgroundColour"));
    EXPECT_EQ(h.store->look().backHex, "12ABEF");
    EXPECT_EQ(dialogs.colorTitles.back(), QStringLiteral("Background"));
    // The dialog opens on the colour in use: black at first, then the one stored by the first
    // click.
    EXPECT_EQ(dialogs.initialColors.back(), QColor(0, 0, 0));
    click(named<QPushButton>("backgroundColour"));
    EXPECT_EQ(h.store->look().backHex, "12ABEF");
    EXPECT_EQ(dialogs.initialColors.back(), QColor(0x12, 0xAB, 0xEF));
}

TEST_F(SettingsPanelTest, StandardColoursComeBackAndTheRestOfTheLookStays) {
    Look look;
    look.backHex = "112233";
    look.warnHex = "ABCDEF";
    look.font = "serif";
    look.quick = {"Louder"};
    look.logoRev = 7;
    h.store->setLook(look);
    open();
    click(named<QPushButton>("standardColoursButton"));
    // A fresh Look holds the standard colours. Only the typeface, messages and logo revision are
    // carried over, so comparing the whole look catches a colour left behind as well as a field
    // reset by mistake.
    Look expected;
    expected.font = "serif";
    expected.quick = {"Louder"};
    expected.logoRev = 7;
    EXPECT_EQ(h.store->look(), expected);
    EXPECT_EQ(named<QComboBox>("typefaceChoice")->currentText(), QStringLiteral("Serif"));
}

// One row of the table: the list in the store, the text typed, and the list expected afterwards.
struct QuickCase {
    const char* name;
    std::vector<std::string> before;
    std::string typed;
    std::vector<std::string> after;
};

// Test names and failures show the row's name, not the bytes of the row.
void PrintTo(const QuickCase& row, std::ostream* out) {
    *out << row.name;
}

// WithParamInterface adds only GetParam(). TestWithParam would bring in a second ::testing::Test
// beside the one the fixture already derives from.
class QuickMessages : public SettingsPanelTest, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickMessages, AddTrimsRefusesDuplicatesCutsAndStopsAt24) {
    const QuickCase& c = GetParam();
    setQuick(c.before);
    open();
    addQuick(QString::fromStdString(c.typed));
    EXPECT_EQ(h.store->look().quick, c.after);
    EXPECT_TRUE(named<QLineEdit>("newQuickField")->text().isEmpty()) << "the field is emptied in every case";
    EXPECT_EQ(named<QListWidget>("quickList")->count(), int(c.after.size()));
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i)
        list.push_back("Message " + std::to_string(i));
    return list;
}

// The list is taken by value, so the caller's list is not touched.
std::vector<std::string> plus(std::vector<std::string> list, std::string more) {
    list.push_back(std::move(more));
    return list;
}

// This is 100 characters but 105 bytes in UTF-8, where each é takes two. Cutting at 80 characters
// leaves 60 + 5 + 15, so 15 of the b's remain; cutting at 80 bytes would leave only 10. The row
// below thus tells the two apart.
const std::string hundred = std::string(60, 'a') + "\u00E9\u00E9\u00E9\u00E9\u00E9" + std::string(35, 'b');

// The lambda at the end turns the row name into part of the test name, so row names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SettingsPanel, QuickMessages,
    ::testing::Values(
        QuickCase{"Trimmed", {"Wrap up"}, " \tLouder please\t ", {"Wrap up", "Louder please"}},
        QuickCase{"TrimmedDuplicateRefused", {"Wrap up"}, "  Wrap up  ", {"Wrap up"}},
        QuickCase{"OtherCaseIsNoDuplicate", {"Wrap up"}, "wrap up", {"Wrap up", "wrap up"}},
        QuickCase{"BlankRefused", {"Wrap up"}, "   ", {"Wrap up"}},
        QuickCase{"CutTo80Characters",
                  {},
                  hundred,
                  {std::string(60, 'a') + "\u00E9\u00E9\u00E9\u00E9\u00E9" + std::string(15, 'b')}},
        QuickCase{"TwentyThirdToTwentyFourth", numbered(23), "Last", plus(numbered(23), "Last")},
        QuickCase{"NoMoreThan24", numbered(24), "One more", numbered(24)}),
    [](const auto& p) { return p.param.name; });

TEST_F(SettingsPanelTest, QuickMessagesAreRemovedReorderedAndDeleted) {
    setQuick({"Wrap up", "Speak up", "Slow down", "Time is up"});
    open();
    auto* remove = byAccessibleName<QPushButton>(panel.get(), QStringLiteral("Remove \"Speak up\""));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Remove \"Speak up\""));
    click(remove);
    EXPECT_EQ(h.store->look().quick, (std::vector<std::string>{"Wrap up", "Slow down", "Time is up"}));
    QTest::qWait(0); // the clicked button is gone once its click is over
    EXPECT_EQ(byAccessibleName<QPushButton>(panel.get(), QStringLiteral("Remove \"Speak up\"")), nullptr);

    auto* list = named<QListWidget>("quickList");
    // Moves one row, from index 2 to before index 0. The store must take on the new order from the
    // model's change alone.
    ASSERT_TRUE(list->model()->moveRows({}, 2, 1, {}, 0)); // what a drag to the top does
    EXPECT_EQ(h.store->look().quick, (std::vector<std::string>{"Time is up", "Wrap up", "Slow down"}));

    list->setFocus();
    list->clearSelection();
    // Rows 0 and 2 are selected with a gap between them. Once row 0 is gone, the old row 2 is row
    // 1, so the deletion has to allow for shifting indexes; "Wrap up" in the middle must survive.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(h.store->look().quick, (std::vector<std::string>{"Wrap up"}));
    EXPECT_EQ(list->count(), 1);
}

TEST_F(SettingsPanelTest, ALogoThatIsNoPictureShowsTheNoteAndAPictureClearsIt) {
    open();
    auto* note = named<QLabel>("logoNote");
    auto* button = named<QPushButton>("logoButton");
    EXPECT_EQ(button->text(), QStringLiteral("Add your logo"));
    EXPECT_FALSE(named<QPushButton>("logoRemoveButton")->isVisible());

    dialogs.openAnswers = {writeFile("notes.txt", "not a picture at all\n")};
    click(button);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return note->isVisible(); }, 30000)); // read and tried off the main thread
    EXPECT_EQ(note->text(), QString::fromLatin1(logoProblem));
    // A refused file must leave the store without a logo, not just show the note.
    EXPECT_TRUE(h.store->logoImage().isEmpty());

    dialogs.openAnswers = {}; // cancelled: the note stays
    click(button);
    EXPECT_TRUE(note->isVisible());

    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    // The picture is encoded in memory: the buffer writes into png and must be open before the
    // image is saved to it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    dialogs.openAnswers = {writeFile("logo.png", png)};
    click(button);
    // The wait keeps processing events, so the result can come back to this thread. It ends as
    // soon as the logo is stored; 30 seconds is only the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.store->logoImage().isEmpty(); }, 30000));
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(h.store->logoImage().isEmpty());
    EXPECT_EQ(button->text(), QStringLiteral("Change the logo"));
    auto* picture = named<QLabel>("logoPicture");
    EXPECT_TRUE(picture->isVisible());
    // The picture is 60 pixels high in the file and is scaled down to 40 for the panel.
    EXPECT_EQ(picture->pixmap().height(), 40);

    click(named<QPushButton>("logoRemoveButton"));
    EXPECT_TRUE(h.store->logoImage().isEmpty());
    EXPECT_EQ(button->text(), QStringLiteral("Add your logo"));
    EXPECT_FALSE(picture->isVisible());
    EXPECT_FALSE(named<QPushButton>("logoRemoveButton")->isVisible());
}

// The support address is a build setting; a build without one offers no feature request.
struct SupportAddress {
    // Keeps the old address before setting the new one and puts it back at the end of the scope,
    // even when an ASSERT leaves the test early. The tests create it before open(), so the panel
    // is built with the address in place.
    explicit SupportAddress(const QString& address)
        : kept(Support::address()) {
        Support::setAddress(address);
    }
    ~SupportAddress() { Support::setAddress(kept); }
    QString kept;
};

TEST_F(SettingsPanelTest, RequestAFeatureOpensTheMailLink) {
    SupportAddress address(QStringLiteral("help@velmora.test"));
    open();
    EXPECT_TRUE(named("aboutSection")->isVisible());
    click(named<QPushButton>("requestFeatureButton"));
    // ASSERT rather than EXPECT, because the next check reads the first element.
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0],
              Support::featureRequestURL(QStringLiteral("help@velmora.test"), QStringLiteral("1.2")));
}

TEST_F(SettingsPanelTest, WithoutASupportAddressNothingOffersARequest) {
    SupportAddress address{QString()};
    open();
    // The button must not exist at all. byName() finds hidden children too, and unlike named() it
    // does not record a failure when there is none.
    EXPECT_EQ(byName<QPushButton>(panel.get(), "requestFeatureButton"), nullptr);
    EXPECT_FALSE(named("aboutSection")->isVisible()) << "an empty section";
}

TEST(Support, FeatureRequestLinkCarriesSubjectBodyAndVersion) {
    const QUrl url = Support::featureRequestURL(QStringLiteral("help@velmora.test"), QStringLiteral("1.2"));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("help@velmora.test"));
    // The encoded form is checked because mail programs take a plus sign in a mailto link
    // literally: spaces must be %20 and line breaks %0A.
    const QByteArray encoded = url.toEncoded();
    EXPECT_TRUE(encoded.contains("subject=Velmora%3A%20a%20feature%20I%20would%20like"))
        << encoded.toStdString();
    EXPECT_TRUE(encoded.contains(
        "body=What%20I%20would%20like%20Velmora%20to%20do%3A%0A%0A%0A%0A%28Velmora%201.2%2C%20Linux%29"))
        << encoded.toStdString();
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("What I would like Velmora to do:\n\n\n\n(Velmora 1.2, Linux)"));
}

TEST_F(SettingsPanelTest, EveryControlHasANameAndAnAccessibleName) {
    open();
    // Walks all the panel's widgets, so a control added later is checked without changing this
    // test. Hidden ones, such as the button for removing a logo when there is none, are skipped.
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(panel.get()))
            continue;
        // Only widgets that a person operates need the names; labels, containers and the like are
        // passed over.
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QListWidget*>(w))
            continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue; // the spin box's own text field
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

} // namespace
} // namespace velmora::test
