#include "ui/operator_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "display/display_window.h"
#include "display/face_view.h"
#include "ui/support.h"
#include "ui_support.h"

namespace velmora {
namespace {

class OperatorWindowTest : public ::testing::Test, public test::StoreFixture {};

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
    const std::string face = image.pixelColor(image.width() / 2, 4).name().toStdString();
    ASSERT_NE(face, windowColour) << "the face's own background along its top edge";
    for (const QPoint corner : {QPoint(1, 1), QPoint(image.width() - 2, 1), QPoint(1, image.height() - 2),
                                QPoint(image.width() - 2, image.height() - 2)})
        EXPECT_EQ(image.pixelColor(corner).name().toStdString(), windowColour)
            << corner.x() << "," << corner.y();
}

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
    const auto bottomOf = [&](QWidget* w) { return w->mapTo(&window, QPoint(0, w->height())).y(); };
    const auto topOf = [&](QWidget* w) { return w->mapTo(&window, QPoint()).y(); };
    struct Case {
        int width, height;
        bool fullPreview; // wide enough and tall enough for the whole 16:9 of the column's width
    };
    for (const Case c : {Case{1180, 760, false}, Case{920, 620, false}, Case{1000, 1200, true}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.width).arg(c.height).toStdString());
        window.resize(c.width, c.height);
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_LE(bottomOf(preview), topOf(open));
        EXPECT_LT(bottomOf(open), topOf(views.joinCard));
        EXPECT_EQ(views.joinCard->height(), 380) << "the card is never squeezed";
        EXPECT_LE(bottomOf(views.joinCard), right->mapTo(&window, QPoint(0, right->height())).y());
        EXPECT_GE(preview->height(), 90);
        if (c.fullPreview) {
            EXPECT_NEAR(double(preview->height()) / preview->width(), 9.0 / 16.0, 0.01);
        }
    }
}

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

    auto displays = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            count += top->windowTitle() == QStringLiteral("Velmora Display") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(displays(), 1);
    // Closed and opened again: still the one window, and the Store is untouched.
    first->close();
    EXPECT_FALSE(first->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(displays(), 1);
}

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

TEST_F(OperatorWindowTest, WithoutASupportAddressThereIsNoRequestAction) {
    const QString kept = Support::address();
    Support::setAddress(QString());
    OperatorWindow window(store, settings, urlOpener);
    Support::setAddress(kept);
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("requestFeatureAction")), nullptr);
}

TEST(Support, FeatureRequestLinkCarriesSubjectBodyAndVersion) {
    QUrl url = Support::featureRequestURL(QStringLiteral("help@example.org"), QStringLiteral("1.2"));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:help@example.org?subject=Velmora%3A%20a%20feature%20I%20would%20like"
                             "&body=What%20I%20would%20like%20Velmora%20to%20do%3A%0A%0A%0A%0A"
                             "%28Velmora%201.2%2C%20Linux%29"));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    QUrl noVersion = Support::featureRequestURL(QStringLiteral("help@example.org"), QString());
    EXPECT_TRUE(
        noVersion.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("%28Velmora%20%2C%20Linux%29")));
}

TEST_F(OperatorWindowTest, KeysOnTheDisplayReachTheControlPanelShortcuts) {
    OperatorViews views;
    auto* panel = new QWidget;
    auto* start = new QPushButton(QStringLiteral("Start"), panel);
    start->setShortcut(QKeySequence(Qt::Key_Space));
    auto* blackout = new QShortcut(QKeySequence(Qt::Key_B), panel);
    auto* reset = new QAction(panel);
    reset->setShortcut(QKeySequence(Qt::Key_R));
    panel->addAction(reset);
    auto* disabled = new QPushButton(QStringLiteral("Next"), panel);
    disabled->setShortcut(QKeySequence(Qt::Key_Right));
    disabled->setEnabled(false);
    views.control = panel;
    OperatorWindow window(store, settings, urlOpener, views);
    window.show();
    window.openDisplay();
    DisplayWindow* display = window.displayWindow();
    ASSERT_TRUE(display);

    QSignalSpy started(start, &QPushButton::clicked);
    QSignalSpy blackedOut(blackout, &QShortcut::activated);
    QSignalSpy resets(reset, &QAction::triggered);
    QSignalSpy nexts(disabled, &QPushButton::clicked);
    QTest::keyClick(display, Qt::Key_Space);
    QTest::keyClick(display, Qt::Key_B);
    QTest::keyClick(display, Qt::Key_R);
    QTest::keyClick(display, Qt::Key_Right);
    QTest::keyClick(display, Qt::Key_Space, Qt::ControlModifier); // with a modifier: not a shortcut
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(blackedOut.size(), 1);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(nexts.size(), 0);
}

} // namespace
} // namespace velmora
