/*
 * Drives the operator's window as a user would: the window tests build an OperatorWindow on the
 * fixture's store, settings and URL opener, find widgets and actions by object name, work them,
 * and check what shows or what reached those three objects. Support's texts and
 * firstWindowGeometry() are called directly, without a window. The support address is shared by
 * the whole process, so a test that changes it keeps the old value and puts it back. A question on
 * quitting blocks its caller in a nested event loop, so its answer has to be lined up beforehand.
 */
#include "ui/operator_window.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include "display/display_window.h"
#include "display/face_view.h"
#include "ui/control_panel.h"
#include "ui/support.h"
#include "ui/view_kit.h"
#include "ui_support.h"

namespace velmora {
namespace {

class OperatorWindowTest : public ::testing::Test, public test::StoreFixture {};

// Answers the next modal question by pressing the button named `button`; `asked` receives its text.
void answerNextQuestion(const char* button, QString* asked) {
    // Must be called before the question opens, since the code that asks does not return until it
    // is answered; the timer fires inside the dialog's own event loop. It goes on polling until a
    // message box turns up, so one call answers one question.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (asked)
            *asked = box->text();
        if (auto* answer = box->findChild<QAbstractButton*>(QLatin1String(button)))
            answer->click();
        // deleteLater() and not delete, because this runs inside the timer's own signal.
        poll->deleteLater();
    });
    poll->start();
}

TEST_F(OperatorWindowTest, LaysOutTheTabColumnAndTheRightColumn) {
    OperatorWindow window(store, settings, urlOpener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));

    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Control"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Running order"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Settings"));
    EXPECT_EQ(tabs->width(), 440);
    EXPECT_EQ(tabs->geometry().left(), 8);

    auto* preview = window.findChild<FaceView*>(QStringLiteral("preview"));
    ASSERT_TRUE(preview);
    // The height is a whole number of pixels, so the ratio can only come close to 9:16.
    EXPECT_NEAR(double(preview->height()) / preview->width(), 9.0 / 16.0, 0.01);
    auto* open = window.findChild<QPushButton*>(QStringLiteral("openDisplayButton"));
    auto* fullScreen = window.findChild<QPushButton*>(QStringLiteral("fullScreenButton"));
    ASSERT_TRUE(open && fullScreen);
    EXPECT_EQ(open->text(), QStringLiteral("Open the display window"));
    EXPECT_EQ(fullScreen->text(), QStringLiteral("Full screen on the other screen"));
    // The preview above the buttons, the join card's place below them, all at the top.
    EXPECT_LT(preview->mapTo(&window, QPoint(0, preview->height())).y(), open->mapTo(&window, QPoint()).y());
    auto* joinCard = window.findChild<QWidget*>(QStringLiteral("joinCardPlaceholder"));
    ASSERT_TRUE(joinCard);
    EXPECT_GT(joinCard->mapTo(&window, QPoint()).y(), open->mapTo(&window, QPoint()).y());
    // The tab column ends at 8 + 440 = 448, and the preview starts 20 pixels further right, at
    // 468.
    EXPECT_EQ(preview->mapTo(&window, QPoint()).x(), 8 + 440 + 8 + 12);
}

// The preview shows the face with rounded corners: outside them the window's own colour shows.
TEST_F(OperatorWindowTest, PreviewHasRoundedCorners) {
    OperatorWindow window(store, settings, urlOpener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* preview = window.findChild<FaceView*>(QStringLiteral("preview"));
    ASSERT_TRUE(preview);
    const QImage image = preview->grab().toImage();
    const std::string windowColour = preview->palette().window().color().name().toStdString();
    // Taken from the middle of the top edge, where no rounding reaches, four pixels down and so
    // inside the face.
    const std::string face = image.pixelColor(image.width() / 2, 4).name().toStdString();
    // If the two colours were equal, the corner checks below would pass even with square corners.
    ASSERT_NE(face, windowColour) << "the face's own background along its top edge";
    for (const QPoint corner : {QPoint(1, 1), QPoint(image.width() - 2, 1), QPoint(1, image.height() - 2),
                                QPoint(image.width() - 2, image.height() - 2)})
        EXPECT_EQ(image.pixelColor(corner).name().toStdString(), windowColour)
            << corner.x() << "," << corner.y();
}

// The card has a fixed size, so where height is short the preview is what shrinks, down to no less
// than 90 pixels. The cases go from the starting size to the smallest allowed, then to one tall
// enough for the whole preview.
TEST_F(OperatorWindowTest, PreviewGivesUpHeightSoTheJoinCardStaysInView) {
    OperatorViews views;
    views.joinCard = new QWidget;
    views.joinCard->setObjectName(QStringLiteral("joinCard"));
    views.joinCard->setFixedSize(360, 380); // about what the real card needs
    OperatorWindow window(store, settings, urlOpener, views);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* preview = window.findChild<FaceView*>(QStringLiteral("preview"));
    auto* open = window.findChild<QPushButton*>(QStringLiteral("openDisplayButton"));
    auto* right = window.findChild<QWidget*>(QStringLiteral("rightColumn"));
    ASSERT_TRUE(preview && open && right);
    // The widgets have different parents, so their own y values can't be compared; mapTo() brings
    // them all to the window's coordinates.
    const auto bottomOf = [&](QWidget* w) { return w->mapTo(&window, QPoint(0, w->height())).y(); };
    const auto topOf = [&](QWidget* w) { return w->mapTo(&window, QPoint()).y(); };
    struct Case {
        int width, height;
        bool fullPreview; // wide enough and tall enough for the whole 16:9 of the column's width
    };
    for (const Case c : {Case{1180, 760, false}, Case{920, 620, false}, Case{1000, 1200, true}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.width).arg(c.height).toStdString());
        window.resize(c.width, c.height);
        // Gives the resize and the new layout time to take effect before positions are read.
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_LE(bottomOf(preview), topOf(open));
        EXPECT_LT(bottomOf(open), topOf(views.joinCard));
        EXPECT_EQ(views.joinCard->height(), 380) << "the card is never squeezed";
        // Measured against the column's lower edge, so a card that is full height but cut off at
        // the bottom fails too.
        EXPECT_LE(bottomOf(views.joinCard), right->mapTo(&window, QPoint(0, right->height())).y());
        EXPECT_GE(preview->height(), 90);
        if (c.fullPreview) {
            EXPECT_NEAR(double(preview->height()) / preview->width(), 9.0 / 16.0, 0.01);
        }
    }
}

// A view that is given stands in for its placeholder, and one left null keeps it: the control tab
// and the join card are replaced here, the running order is not. The tab widget and the window
// take the views as children, so the test deletes none of them.
TEST_F(OperatorWindowTest, TakesTheViewsItIsGiven) {
    OperatorViews views;
    views.control = new QWidget;
    views.control->setObjectName(QStringLiteral("controlPanel"));
    views.joinCard = new QWidget;
    views.joinCard->setObjectName(QStringLiteral("joinCard"));
    OperatorWindow window(store, settings, urlOpener, views);
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
    EXPECT_EQ(tabs->widget(0)->objectName(), QStringLiteral("controlPanel"));
    EXPECT_EQ(tabs->widget(1)->objectName(), QStringLiteral("runningOrderPlaceholder"));
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("joinCard")));
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("joinCardPlaceholder")));
}

// Qt holds resize() to the minimum size, so asking for 300x200 gives the minimum itself.
TEST_F(OperatorWindowTest, CannotBeMadeSmallerThanItsMinimum) {
    OperatorWindow window(store, settings, urlOpener);
    window.show();
    window.resize(300, 200);
    EXPECT_EQ(window.size(), QSize(920, 620));
}

TEST_F(OperatorWindowTest, OpeningTheDisplayTwiceLeavesOneDisplayWindow) {
    OperatorWindow window(store, settings, urlOpener);
    window.show();
    auto* open = window.findChild<QPushButton*>(QStringLiteral("openDisplayButton"));
    QTest::mouseClick(open, Qt::LeftButton);
    DisplayWindow* first = window.displayWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(window.displayWindow(), first);

    // topLevelWidgets() lists hidden windows too, so a second display that was created but not
    // shown would be counted.
    auto displays = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            count += top->windowTitle() == QStringLiteral("Velmora Display") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(displays(), 1);
    // Closed and opened again: still the one window, and the Store is untouched.
    first->close();
    // Closing only hides the display. `first` is used again below, so the object has to survive
    // its close.
    EXPECT_FALSE(first->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(displays(), 1);
}

// The opener records the link in `opened`, where the test reads it. The expected version, 1.2, is
// the application version that main() sets before the tests run.
TEST_F(OperatorWindowTest, HelpMenuRequestsAFeatureByMail) {
    const QString kept = Support::address();
    Support::setAddress(QStringLiteral("help@velmora.test"));
    OperatorWindow window(store, settings, urlOpener);
    auto* action = window.findChild<QAction*>(QStringLiteral("requestFeatureAction"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QStringLiteral("Request a feature"));
    QMenu* help = window.menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->actions().contains(action));
    action->trigger();
    ASSERT_EQ(urlOpener.opened.size(), 1u);
    EXPECT_EQ(urlOpener.opened[0],
              Support::featureRequestURL(QStringLiteral("help@velmora.test"), QStringLiteral("1.2")));
    Support::setAddress(kept);
}

// The address is put back as soon as the window is built, so this also fixes when it counts: the
// menu is decided in the constructor, and a later change does not bring the action in.
TEST_F(OperatorWindowTest, WithoutASupportAddressThereIsNoRequestAction) {
    const QString kept = Support::address();
    Support::setAddress(QString());
    OperatorWindow window(store, settings, urlOpener);
    Support::setAddress(kept);
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("requestFeatureAction")), nullptr);
}

TEST(Support, FeatureRequestLinkCarriesSubjectBodyAndVersion) {
    QUrl url = Support::featureRequestURL(QStringLiteral("help@example.org"), QStringLiteral("1.2"));
    // Compared fully encoded, because that is the form in which spaces (%20), line breaks (%0A),
    // the colon (%3A) and the brackets (%28, %29) show. The four %0A leave room between the
    // question and the version line.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:help@example.org?subject=Velmora%3A%20a%20feature%20I%20would%20like"
                             "&body=What%20I%20would%20like%20Velmora%20to%20do%3A%0A%0A%0A%0A"
                             "%28Velmora%201.2%2C%20Linux%29"));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    // An empty version is simply left out: the space before it stays, giving "(Velmora , Linux)".
    QUrl noVersion = Support::featureRequestURL(QStringLiteral("help@example.org"), QString());
    EXPECT_TRUE(
        noVersion.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("%28Velmora%20%2C%20Linux%29")));
}

// The keys go to the display, a window of its own, and yet have to work the control panel in the
// operator's window, so that the show can be run whichever of the two has the keyboard.
TEST_F(OperatorWindowTest, KeysOnTheDisplayReachTheControlPanelShortcuts) {
    OperatorViews views;
    views.control = new ControlPanel(store);
    OperatorWindow window(store, settings, urlOpener, views);
    window.show();
    window.openDisplay();
    DisplayWindow* display = window.displayWindow();
    ASSERT_TRUE(display);

    QTest::keyClick(display, Qt::Key_Space);
    EXPECT_TRUE(store.state().running);
    QTest::keyClick(display, Qt::Key_B);
    EXPECT_TRUE(store.state().blackout);
    // Taken after the two commands that worked. An unchanged revision then shows that neither of
    // the next two keys changed the store.
    const std::int64_t before = store.state().rev;
    QTest::keyClick(display, Qt::Key_Right);                  // no running order: Next is not on screen
    QTest::keyClick(display, Qt::Key_R, Qt::ControlModifier); // with a modifier: not a shortcut
    EXPECT_EQ(store.state().rev, before);
    QTest::keyClick(display, Qt::Key_R);
    EXPECT_FALSE(store.state().running);
}

TEST_F(OperatorWindowTest, MenusOfferQuitUndoRedoTheKeysAndAbout) {
    // Declared before the window, so it is destroyed after it and the window's undo and redo
    // actions do not outlive their history.
    QUndoStack history;
    OperatorViews views;
    views.history = &history;
    // A build with a support address offers the feature request too.
    const QString kept = Support::address();
    Support::setAddress(QStringLiteral("help@velmora.test"));
    OperatorWindow window(store, settings, urlOpener, views);
    // Put back before the first ASSERT, which could leave the test early and pass the changed
    // address on to later tests.
    Support::setAddress(kept);
    auto action = [&](const char* name) { return window.findChild<QAction*>(QLatin1String(name)); };
    ASSERT_TRUE(action("quitAction") && action("undoAction") && action("redoAction") &&
                action("keysAction") && action("aboutAction"));
    EXPECT_EQ(action("quitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(action("undoAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Redo may have several shortcuts, so this looks for the one among them instead of comparing a
    // single key.
    EXPECT_TRUE(action("redoAction")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    std::vector<std::string> menus;
    for (QAction* menu : window.menuBar()->actions())
        menus.push_back(menu->text().toStdString());
    // The ampersands are part of the text: they mark the letter that opens the menu with Alt.
    EXPECT_EQ(menus, (std::vector<std::string>{"&Velmora", "&Edit", "&Help"}));
    QMenu* help = window.menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    std::vector<std::string> items;
    for (QAction* item : help->actions())
        if (!item->isSeparator())
            items.push_back(item->text().toStdString());
    EXPECT_EQ(items,
              (std::vector<std::string>{"&Keyboard shortcuts", "Request a feature", "&About Velmora"}));
    // Undo follows the history it is given.
    EXPECT_FALSE(action("undoAction")->isEnabled());
    // The stack takes ownership of the command. A plain QUndoCommand does nothing when run, but
    // its presence is enough to make undo possible.
    history.push(new QUndoCommand(QStringLiteral("Remove a line")));
    EXPECT_TRUE(action("undoAction")->isEnabled());
}

TEST(Support, AboutNamesVersionLicenceAndOnlyAHomepageThatWasSet) {
    const QString without = Support::aboutText(QStringLiteral("1.2"), QString());
    EXPECT_TRUE(without.contains(QStringLiteral("Velmora 1.2")));
    EXPECT_TRUE(without.contains(QStringLiteral("GPL-3.0-or-later")));
    // With an empty homepage the text must hold no link at all, not one with an empty target.
    EXPECT_FALSE(without.contains(QStringLiteral("href")));
    const QString with = Support::aboutText(QStringLiteral("1.2"), QStringLiteral("https://velmora.org/"));
    EXPECT_TRUE(with.contains(QStringLiteral("<a href=\"https://velmora.org/\">")));
}

// Quit, Ctrl+Q and the close button ask during a show (Cancel by default), and quit at once otherwise.
TEST_F(OperatorWindowTest, QuittingDuringAShowAsksFirst) {
    OperatorWindow window(store, settings, urlOpener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_FALSE(window.showIsOn());
    store.send(Command::toggle());
    ASSERT_TRUE(window.showIsOn());

    QString asked;
    // Lined up before close(), which does not return until the question is answered. Cancel makes
    // the window ignore the close, so close() returns false.
    answerNextQuestion("cancelButton", &asked);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked, QString::fromUtf8(OperatorWindow::quitQuestion));
    EXPECT_TRUE(window.isVisible());

    // Return takes the default answer, Cancel.
    QPointer<QTimer> poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            QTest::keyClick(box, Qt::Key_Return);
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
    window.findChild<QAction*>(QStringLiteral("quitAction"))->trigger();
    // The timer stops only once a modal box has been up. Gone or stopped therefore proves that
    // Quit asked, while a timer still running means that no question came.
    EXPECT_TRUE(!poll || !poll->isActive()) << "Quit asked";
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(store.state().running) << "asking changes nothing of the show";

    answerNextQuestion("quitButton", nullptr);
    window.findChild<QAction*>(QStringLiteral("quitAction"))->trigger();
    EXPECT_FALSE(window.isVisible());
}

// No answer is lined up here, so a question would leave close() waiting. The second pass has a
// show running and relies on endWithoutAsking() alone to keep the window from asking.
TEST_F(OperatorWindowTest, WithoutAShowOrWhenTheSessionEndsItQuitsWithoutAsking) {
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        OperatorWindow window(store, settings, urlOpener);
        window.show();
        // The store is shared by both passes and toggle() flips its state, so it is sent only when
        // the state differs from the wanted one: not in the first pass, once in the second.
        if (running != store.state().running)
            store.send(Command::toggle());
        if (running)
            window.endWithoutAsking();
        EXPECT_TRUE(window.close());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(OperatorWindowTest, RemembersItsPlaceSizeAndTab) {
    {
        // The inner scope destroys the first window before the second is built, so what the second
        // knows can come only from the settings. 1010x690 lies above the 920x620 minimum, so the
        // size is not one that the minimum would give anyway.
        OperatorWindow window(store, settings, urlOpener);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.resize(1010, 690);
        window.findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(2);
        QApplication::processEvents();
        EXPECT_TRUE(window.close());
    }
    QSettings reread(settingsPath, QSettings::IniFormat);
    EXPECT_FALSE(reread.value(QLatin1String(OperatorWindow::geometryKey)).toByteArray().isEmpty());
    OperatorWindow again(store, settings, urlOpener);
    // `again` is never shown: the tab and the size must be restored by the constructor.
    EXPECT_EQ(again.findChild<QTabWidget*>(QStringLiteral("tabs"))->currentIndex(), 2);
    EXPECT_EQ(again.size(), QSize(1010, 690));
}

// The first size and place leave the whole window, frame included, on the screen's free area, or,
// where even the minimum does not fit, keep the title bar in view.
TEST(FirstWindowGeometry, FitsTheAvailableAreaFrameIncluded) {
    const QSize preferred(OperatorWindow::preferredWidth, OperatorWindow::preferredHeight);
    const QSize minimum(OperatorWindow::minimumWidth, OperatorWindow::minimumHeight);
    // Margins in the order left, top, right, bottom: no frame at all, a thin one and a thick one,
    // both of these with a title bar on top.
    const QMargins frames[] = {{0, 0, 0, 0}, {1, 29, 1, 1}, {4, 38, 4, 4}};
    // The sweep starts at 800x600, below the 920x620 minimum, so that both branches below are
    // reached in each direction. The odd steps avoid landing only on round sizes.
    for (int width = 800; width <= 2560; width += 83) {
        for (int height = 600; height <= 1440; height += 41) {
            for (const QMargins& frame : frames) {
                const QRect available(10, 27, width, height); // a panel on top and on the left
                const QRect inner = firstWindowGeometry(available, frame, preferred, minimum);
                const QRect outer = inner.marginsAdded(frame);
                SCOPED_TRACE(QStringLiteral("%1x%2").arg(width).arg(height).toStdString());
                EXPECT_GE(inner.width(), minimum.width());
                EXPECT_GE(inner.height(), minimum.height());
                EXPECT_LE(inner.width(), std::max(preferred.width(), minimum.width()));
                EXPECT_LE(inner.height(), std::max(preferred.height(), minimum.height()));
                // Each way, the whole window within the area, or the minimum from its start.
                if (outer.width() <= width) {
                    EXPECT_TRUE(outer.left() >= available.left() && outer.right() <= available.right());
                } else {
                    EXPECT_EQ(inner.width(), minimum.width());
                    EXPECT_EQ(outer.left(), available.left());
                }
                // When the height does not fit, the frame starts at the area's top, which keeps
                // the title bar in reach and lets the lower edge run out.
                if (outer.height() <= height) {
                    EXPECT_TRUE(outer.top() >= available.top() && outer.bottom() <= available.bottom());
                } else {
                    EXPECT_EQ(inner.height(), minimum.height());
                    EXPECT_EQ(outer.top(), available.top());
                }
            }
        }
    }
    // The laptop of the report: 1366x768 with a 27-px panel and a title bar.
    const QRect laptop(0, 0, 1366, 741);
    const QRect inner = firstWindowGeometry(laptop, {1, 29, 1, 1}, preferred, minimum);
    EXPECT_EQ(inner.size(), QSize(1180, 711));
    EXPECT_TRUE(laptop.contains(inner.marginsAdded({1, 29, 1, 1})));
}

// A control reached with Tab wears a 2-px ring in the palette's highlight colour.
TEST_F(OperatorWindowTest, FocusRingIsTwoPixelsOfTheHighlightColour) {
    OperatorViews views;
    views.control = new ControlPanel(store);
    OperatorWindow window(store, settings, urlOpener, views);
    window.show();
    // A widget has the focus only while its window is active, so without this wait the hasFocus()
    // check below could fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char* name : {"reset", "modeDown", "flash"}) {
        SCOPED_TRACE(name);
        auto* control = window.findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(control);
        // The reason is passed on because a control can tell focus by Tab from focus by mouse, and
        // the ring is tested for the keyboard.
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const QImage image = control->grab().toImage();
        // The Active group is named outright, so the expected colour does not depend on the state
        // that the palette is in.
        const QColor highlight = control->palette().color(QPalette::Active, QPalette::Highlight);
        const int midX = image.width() / 2;
        const int midY = image.height() / 2;
        // Two pixels deep at the middle of each of the four edges, which checks the ring's width
        // and stays clear of corners that may be rounded.
        const QPoint ring[] = {{0, midY}, {1, midY}, {image.width() - 1, midY},  {image.width() - 2, midY},
                               {midX, 0}, {midX, 1}, {midX, image.height() - 1}, {midX, image.height() - 2}};
        for (QPoint at : ring)
            EXPECT_EQ(image.pixelColor(at).rgb(), highlight.rgb()) << at.x() << "," << at.y();
    }
}

} // namespace
} // namespace velmora
