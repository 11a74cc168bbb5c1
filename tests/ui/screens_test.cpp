// Full screen on the other screen, on a real X server with one or two screens.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "display/display_window.h"
#include "ui/operator_window.h"
#include "ui_support.h"

namespace velmora {
namespace {

class Screens : public ::testing::Test, public test::StoreFixture {
protected:
    static bool covers(const DisplayWindow* display, const QScreen* screen) {
        return display->isFullScreen() && display->screen() == screen &&
               display->geometry() == screen->geometry();
    }
    void pressFullScreen(OperatorWindow& window) {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("fullScreenButton")), Qt::LeftButton);
    }
    QString settingsOnDisk() {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(Screens, TwoScreensTheButtonCoversTheSecondAndPressingAgainChangesNothing) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    OperatorWindow window(store, settings, urlOpener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.operatorScreen(), screens[0]);

    pressFullScreen(window);
    DisplayWindow* display = window.displayWindow();
    ASSERT_TRUE(display);
    EXPECT_TRUE(display->isVisible()); // opened at once, placed half a second later
    EXPECT_FALSE(display->isFullScreen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return covers(display, screens[1]); }, 5000))
        << display->geometry().x() << "," << display->geometry().y() << " " << display->width() << "x"
        << display->height();
    // The screen is on disk at once, for a start after a crash.
    EXPECT_TRUE(settingsOnDisk().contains(QStringLiteral("displayScreen=") + screens[1]->name()));

    pressFullScreen(window);
    QTest::qWait(OperatorWindow::fullScreenDelayMilliseconds + 300);
    EXPECT_EQ(window.displayWindow(), display);
    EXPECT_TRUE(covers(display, screens[1]));

    // Escape leaves full screen and the screen is forgotten.
    display->activateWindow();
    QTest::keyClick(display, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !display->isFullScreen(); }, 5000));
    EXPECT_FALSE(settingsOnDisk().contains(QStringLiteral("displayScreen")));
}

TEST_F(Screens, TwoScreensTheNextStartPutsTheDisplayBack) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    {
        OperatorWindow window(store, settings, urlOpener);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.showOnOtherScreen();
        ASSERT_TRUE(QTest::qWaitFor([&] { return covers(window.displayWindow(), screens[1]); }, 5000));
    } // the program ends with the display full screen
    EXPECT_TRUE(settingsOnDisk().contains(QStringLiteral("displayScreen=")));

    OperatorWindow next(store, settings, urlOpener);
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    ASSERT_TRUE(next.restoreDisplay());
    DisplayWindow* display = next.displayWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return covers(display, screens[1]); }, 5000))
        << display->isFullScreen() << " " << display->screen()->name().toStdString() << " "
        << display->geometry().x() << "," << display->geometry().y() << " " << display->width() << "x"
        << display->height();
}

// A stage screen not yet switched on at start is waited for, not forgotten; the other screen present
// at start is not taken for it.
TEST_F(Screens, TwoScreensARememberedScreenThatIsAwayIsAwaited) {
    settings.setValue(QLatin1String(OperatorWindow::screenNameKey), QStringLiteral("HDMI-9"));
    settings.setValue(QLatin1String(OperatorWindow::screenSerialKey), QStringLiteral("X1"));
    OperatorWindow window(store, settings, urlOpener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.restoreDisplay());
    EXPECT_TRUE(window.waitingForStageScreen());
    QTest::qWait(OperatorWindow::fullScreenDelayMilliseconds + 300);
    EXPECT_FALSE(window.displayWindow() && window.displayWindow()->isVisible());
    EXPECT_EQ(settings.value(QLatin1String(OperatorWindow::screenNameKey)).toString(),
              QStringLiteral("HDMI-9"));
}

TEST_F(Screens, OneScreenTheDisplayGoesFullScreenThere) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 1);
    OperatorWindow window(store, settings, urlOpener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pressFullScreen(window);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.displayWindow() && covers(window.displayWindow(), screens[0]); }, 5000));
    // Full screen over the operator's own screen is not brought back at the next start.
    EXPECT_FALSE(settings.contains(QLatin1String(OperatorWindow::screenNameKey)));
}

} // namespace
} // namespace velmora
