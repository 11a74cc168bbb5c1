/*
 * Checks the display window from the outside: its title and size limits, keys, pointer hiding, and
 * that repainting only the changed parts leaves the right pixels on screen. The fixture gives each
 * test its own settings file and a store with a standing clock, so store time does not move while
 * a test waits. Changes of window state arrive through the event loop, so the tests pump it with a
 * time limit before they check. The repaint test builds its own store because it has to move the
 * clock.
 */
#include "display/display_window.h"

#include <optional>

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "store/store.h"
#include "support/event_loop.h"
#include "support/qt_printing.h"
#include "support/temporary_home.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::pumpFor;
using test::pumpUntil;

class DisplayWindowTest : public ::testing::Test {
protected:
    DisplayWindowTest()
        : settings(home.filePath(QStringLiteral("Velmora.conf")), QSettings::IniFormat)
        , store(std::nullopt, settings, false, 1'000'000, services()) {}

    static Store::Services services() {
        Store::Services services;
        services.clock = [] { return 1'000'000.0; };
        services.tickAutomatically = false;
        return services;
    }

    // Members are built in this order and destroyed in reverse: the settings file lies in the
    // home, and the store is given the settings.
    test::TemporaryHome home;
    QSettings settings;
    Store store;
};

TEST_F(DisplayWindowTest, HasItsTitleAndMinimumSize) {
    DisplayWindow window(store);
    window.show();
    // Smaller than the limits on purpose: Qt raises a size passed to resize() to the widget's
    // minimum.
    window.resize(100, 100);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora Display"));
    EXPECT_GE(window.width(), 480);
    EXPECT_GE(window.height(), 270);
}

TEST_F(DisplayWindowTest, EscapeLeavesFullScreenAndOtherKeysGoToTheHandler) {
    DisplayWindow window(store);
    std::vector<int> handled;
    window.setKeyHandler([&](QKeyEvent* event) {
        handled.push_back(event->key());
        return event->key() == Qt::Key_Space;
    });
    // The spy has to exist before the window goes full screen, or the first of the two changes is
    // missed.
    QSignalSpy changes(&window, &DisplayWindow::fullScreenChanged);
    window.showFullScreen();
    ASSERT_TRUE(pumpUntil([&] { return window.isFullScreen(); }, 2s));
    QTest::keyClick(&window, Qt::Key_Space);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return !window.isFullScreen(); }, 2s));
    EXPECT_EQ(handled, std::vector<int>{Qt::Key_Space}); // Escape is the window's own
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
}

TEST_F(DisplayWindowTest, ThePointerHidesOverTheFullScreenFaceAfterTwoSecondsStill) {
    DisplayWindow window(store);
    window.show();
    QTest::mouseMove(&window, QPoint(50, 50));
    pumpFor(std::chrono::milliseconds(DisplayWindow::pointerHideMilliseconds + 300));
    EXPECT_FALSE(window.pointerHidden()); // not full screen: the pointer stays

    window.showFullScreen();
    ASSERT_TRUE(pumpUntil([&] { return window.isFullScreen(); }, 2s));
    // Half the delay is too short to hide the pointer; the wait below then allows one more full
    // delay, so hiding must come within about one and a half.
    pumpFor(std::chrono::milliseconds(DisplayWindow::pointerHideMilliseconds / 2));
    EXPECT_FALSE(window.pointerHidden());
    EXPECT_TRUE(pumpUntil([&] { return window.pointerHidden(); },
                          std::chrono::milliseconds(DisplayWindow::pointerHideMilliseconds)));
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);

    QTest::mouseMove(&window, QPoint(60, 60));
    EXPECT_FALSE(window.pointerHidden());
    window.showNormal();
    ASSERT_TRUE(pumpUntil([&] { return !window.isFullScreen(); }, 2s));
    EXPECT_FALSE(window.pointerHidden());
}

// What the screen shows after the window repainted only what changed must be what a full paint of the
// same state gives.
TEST(DisplayRepaint, TheScreenAfterEachPartialRepaintEqualsAFullPaint) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("Velmora.conf")), QSettings::IniFormat);
    double now = 1'000'000;
    Store::Services services;
    // Captured by reference, so raising now in the loop moves the store's clock.
    services.clock = [&] { return now; };
    services.tickAutomatically = false;
    Store store(std::nullopt, settings, false, now, std::move(services));
    TimerState state;
    state.mode = TimerMode::down;
    state.duration = 600;
    state.running = true;
    state.startedAt = now - 477; // three seconds before the warning
    state.title = "Keynote";
    state.message = "Please wrap up";
    state.flash = true;
    state.showClock = true;
    store.setState(state);

    DisplayWindow window(store);
    window.resize(960, 540);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto onScreen = [&] {
        // Both sides of the comparison need one pixel format, since QImage counts images of
        // different formats as unequal.
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return onScreen() == window.grab().toImage().convertToFormat(QImage::Format_RGB32); }, 2000));

    // Half seconds flip the flash, whole ones change only the time; the time passes into the warning.
    for (double step : {0.5, 0.5, 1.0, 0.5, 0.5, 1.0, 1.0, 0.5}) {
        // Taken before the clock moves, as the window may repaint as soon as events run. The steps
        // add up to 5.5 s: from 123 s left, the fifth reaches 120 and the last 117.5.
        const QImage before = onScreen();
        now += step;
        SCOPED_TRACE(now);
        ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen() != before; }, 2000)) << "nothing was repainted";
        QTest::qWait(0);
        EXPECT_EQ(onScreen(), window.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

} // namespace
} // namespace velmora
