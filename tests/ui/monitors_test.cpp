// The stage screen comes and goes while Velmora runs: one X screen split into the RandR monitors
// LEFT (the operator's) and RIGHT (the stage), which xrandr removes and adds again.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "display/display_window.h"
#include "ui/operator_window.h"
#include "ui/screen_follower.h"
#include "ui_support.h"

namespace velmora {
namespace {

// From a change of the screens to the display in its place, as the operator may expect it.
constexpr int comeBackMilliseconds = 3000;

// Asks Qt, not the X server, so a change made with xrandr shows here only after Qt has handled its
// events. Returns null when no screen has the name.
QScreen* screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// Blocks for up to ten seconds. False covers a program that can't be started, a timeout, a crash
// and a non-zero exit code alike.
bool xrandr(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool deleteMonitor(const QString& name) {
    return xrandr({QStringLiteral("--delmonitor"), name});
}

// A monitor without an output of its own over `area`. The server does not change a monitor in
// place: one that exists is taken away first, and Qt is let see that before the new one comes (it
// takes a monitor gone and back under the same name in one look for no change at all).
bool setMonitor(const QString& name, const QRect& area) {
    // The outcome of the wait is dropped on purpose: after two seconds the new monitor is set in
    // any case, and the caller's own wait decides whether the test passes.
    if (deleteMonitor(name)) // fails harmlessly when there is none
        static_cast<void>(QTest::qWaitFor([&] { return !screenNamed(name); }, 2000));
    // xrandr wants width/mm x height/mm + x + y. Multiplying before the integer division matters,
    // since 264 / 1000 alone would be 0. The stage area gives 1280 * 264 / 1000 = 337 and 720 *
    // 264 / 1000 = 190, so "1280/337x720/190+1280+0".
    const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                 .arg(area.width())
                                 .arg(area.width() * 264 / 1000)
                                 .arg(area.height())
                                 .arg(area.height() * 264 / 1000)
                                 .arg(area.x())
                                 .arg(area.y());
    return xrandr({QStringLiteral("--setmonitor"), name, geometry, QStringLiteral("none")});
}

// Begins at x = 1280, right where the operator's 1280x720 area ends, so the two share no pixel.
const QRect stageArea(1280, 0, 1280, 720);

// Keeps one operator window on LEFT and a timer that watches its display through the whole test.
// The monitors belong to the X server and not to the fixture: a test leaves them as its last
// change made them, and TearDown does not put them back, while SetUp insists on exactly LEFT and
// RIGHT.
class Monitors : public ::testing::Test, public test::StoreFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_TRUE(screenNamed(QStringLiteral("LEFT")) && screenNamed(QStringLiteral("RIGHT")));
        // The timer is set running so that a test can check that moving the display about leaves
        // the show alone.
        store.send(Command::start());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.operatorScreen()->name(), QStringLiteral("LEFT"));
        // Watches, every few milliseconds of the whole test, that the display never lies full screen
        // over the operator's screen and never shows where no screen is.
        QObject::connect(&watchdog, &QTimer::timeout, [this] { watch(); });
        // The timer fires only while an event loop runs, so the tests wait with QTest::qWait and
        // qWaitFor, which process events; a plain sleep would leave the display unwatched.
        watchdog.start(5);
    }
    // watch() only counts, and the counts are checked once here. Expecting inside watch() could
    // report the same trouble every five milliseconds.
    void TearDown() override {
        watchdog.stop();
        EXPECT_EQ(coveredOperator, 0) << "the display lay full screen over the operator's screen";
        EXPECT_EQ(shownOnNoScreen, 0) << "the display showed where no screen is";
    }

    // Goes through `windows`, so a test that makes another OperatorWindow has to add it there to
    // have its display watched. The display is fetched anew each time because it may not exist
    // yet.
    void watch() {
        for (OperatorWindow* watched : windows)
            watch(watched->displayWindow());
    }
    void watch(DisplayWindow* display) {
        if (!display || !display->isVisible())
            return;
        // The area of LEFT as a fixed rectangle. A display at x = 1280 does not intersect it,
        // since the last column of this rectangle is 1279.
        const QRect operatorArea(0, 0, 1280, 720);
        // Full screen is part of the condition because a display shown as an ordinary window may
        // lie over the operator's screen.
        if (display->isFullScreen() && display->geometry().intersects(operatorArea))
            ++coveredOperator;
        // Touching one screen is enough; a display that hangs partly outside is not counted.
        bool onScreen = false;
        for (QScreen* screen : QGuiApplication::screens())
            onScreen = onScreen || screen->geometry().intersects(display->geometry());
        if (!onScreen)
            ++shownOnNoScreen;
    }

    // Comparing the geometry as well as the screen catches a display that is full screen on the
    // right monitor but still has the size from before a resize. Null pointers give false, so
    // callers can pass a lookup that found nothing.
    static bool covers(const DisplayWindow* display, const QScreen* screen) {
        return display && screen && display->isVisible() && display->isFullScreen() &&
               display->screen() == screen && display->geometry() == screen->geometry();
    }
    // Looks the screen up by name on each call, because a monitor that is removed and added again
    // gets a new QScreen and an old pointer would dangle.
    bool coversStage(const QString& name = QStringLiteral("RIGHT")) {
        return covers(window.displayWindow(), screenNamed(name));
    }
    // A display window that was never created counts as hidden too, so this also holds before the
    // display is first opened. The notice must be there as well: hiding without telling the
    // operator is not enough.
    bool hiddenAndWaiting() {
        DisplayWindow* display = window.displayWindow();
        return window.waitingForStageScreen() && notice() && notice()->isVisible() &&
               !(display && display->isVisible());
    }
    QWidget* notice() { return window.findChild<QWidget*>(QStringLiteral("stageScreenNotice")); }
    // isVisibleTo() asks whether the label would show if the window did, so the answer does not
    // depend on the window itself being shown. A missing or hidden label gives an empty string.
    QString noticeText() {
        auto* label = window.findChild<QLabel*>(QStringLiteral("stageScreenNoticeText"));
        return label && label->isVisibleTo(&window) ? label->text() : QString();
    }
    // Reads the settings file as text instead of asking `settings`, so what is checked has reached
    // the disk. The key with its equals sign is 14 characters long, hence mid(14). A missing file
    // and a missing key both give an empty string.
    QString remembered() {
        QFile file(settingsPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("displayScreen="))
                return QString::fromUtf8(line.mid(14)).trimmed();
        return {};
    }
    // The starting point of the tests that take the stage away: the display covers RIGHT and that
    // name is in the settings file. Both matter, as the return of the display is tested against
    // the remembered name.
    void putOnStage() {
        window.showOnOtherScreen();
        ASSERT_TRUE(QTest::qWaitFor([&] { return coversStage(); }, 5000));
        ASSERT_EQ(remembered(), QStringLiteral("RIGHT"));
    }
    // Pictures for a person to look at, when VELMORA_SCREEN_PICTURES names a folder.
    void picture(const QString& name, const QRect& area) {
        const QString folder = qEnvironmentVariable("VELMORA_SCREEN_PICTURES");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QTest::qWait(300); // the last frame painted
        // LEFT stays in place in these tests, so it can take the picture when RIGHT is gone. It
        // begins at 0,0, which makes the given area the same in its coordinates and in those of
        // the whole X screen.
        QScreen* left = screenNamed(QStringLiteral("LEFT"));
        left->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // `store`, `settings` and `urlOpener` come from the StoreFixture base and exist before this
    // member. `watchdog` is declared later and so is destroyed before the window that it looks at.
    OperatorWindow window{store, settings, urlOpener};
    std::vector<OperatorWindow*> windows{&window};
    QTimer watchdog;
    int coveredOperator = 0;
    int shownOnNoScreen = 0;
};

TEST_F(Monitors, TheDisplayWaitsHiddenWhileTheStageScreenIsAwayAndComesBackWithIt) {
    putOnStage();
    // The whole timer state is kept for the comparison at the end, after the display has gone and
    // come back.
    const TimerState before = store.state();
    EXPECT_TRUE(store.state().running);
    picture(QStringLiteral("x11-1-both-monitors"), QRect(0, 0, 2560, 720));

    ASSERT_TRUE(deleteMonitor(QStringLiteral("RIGHT")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screens().size() == 1; }, 5000));
    // Checked without a further wait: by the time Qt lists a single screen, the display must
    // already be hidden and the notice up.
    EXPECT_TRUE(hiddenAndWaiting());
    EXPECT_EQ(noticeText(),
              QStringLiteral("The stage screen is gone. The display comes back when it returns."));
    // Still hidden once the change has settled; the screen is still remembered.
    QTest::qWait(ScreenFollower::longestWaitMilliseconds + 300);
    EXPECT_TRUE(hiddenAndWaiting());
    EXPECT_EQ(remembered(), QStringLiteral("RIGHT"));
    picture(QStringLiteral("x11-2-stage-screen-gone"), QRect(0, 0, 2560, 720));

    ASSERT_TRUE(setMonitor(QStringLiteral("RIGHT"), stageArea));
    EXPECT_TRUE(QTest::qWaitFor([&] { return coversStage(); }, comeBackMilliseconds));
    EXPECT_FALSE(window.waitingForStageScreen());
    EXPECT_FALSE(notice()->isVisible());
    EXPECT_EQ(remembered(), QStringLiteral("RIGHT"));
    EXPECT_TRUE(store.state() == before) << "the timer changed";
    picture(QStringLiteral("x11-3-stage-screen-back"), QRect(0, 0, 2560, 720));
}

// The new monitor has a name that was not there before and is the only one to arrive, so it is
// taken in place of RIGHT and its name replaces RIGHT in the settings.
TEST_F(Monitors, OneNewScreenTakesTheDisplayWhenTheStageScreenDoesNotReturn) {
    putOnStage();
    ASSERT_TRUE(deleteMonitor(QStringLiteral("RIGHT")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hiddenAndWaiting(); }, 5000));
    // A projector on another port, with another size.
    ASSERT_TRUE(setMonitor(QStringLiteral("PROJECTOR"), QRect(1280, 0, 1920, 1080)));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return coversStage(QStringLiteral("PROJECTOR")); }, comeBackMilliseconds));
    EXPECT_FALSE(notice()->isVisible());
    EXPECT_EQ(remembered(), QStringLiteral("PROJECTOR"));
}

// With two candidates the display stays hidden. One xrandr call adds both; with two calls ONE
// could be seen alone for a moment and be taken as the single new screen, as in the test before.
TEST_F(Monitors, TwoNewScreensLeaveTheChoiceToTheOperator) {
    putOnStage();
    ASSERT_TRUE(deleteMonitor(QStringLiteral("RIGHT")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hiddenAndWaiting(); }, 5000));
    // Both in one go: two screens that come in together.
    ASSERT_TRUE(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("ONE"),
                        QStringLiteral("1280/338x720/190+1280+0"), QStringLiteral("none"),
                        QStringLiteral("--setmonitor"), QStringLiteral("TWO"),
                        QStringLiteral("1280/338x720/190+2560+0"), QStringLiteral("none")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screens().size() == 3; }, 5000));
    // Nothing is supposed to happen, so there is no event to wait for. The full time allowed for a
    // return has to pass before "still waiting" means anything.
    QTest::qWait(comeBackMilliseconds);
    EXPECT_TRUE(hiddenAndWaiting());
}

// Whatever the operator does with the display while the stage screen is away holds when it returns.
TEST_F(Monitors, TheOperatorsChoiceWhileTheStageScreenIsAwayHolds) {
    putOnStage();
    ASSERT_TRUE(deleteMonitor(QStringLiteral("RIGHT")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hiddenAndWaiting(); }, 5000));
    auto* asWindow = window.findChild<QPushButton*>(QStringLiteral("displayAsWindowButton"));
    ASSERT_TRUE(asWindow && asWindow->isVisible());
    QTest::mouseClick(asWindow, Qt::LeftButton);

    DisplayWindow* display = window.displayWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return display->isVisible(); }, 2000));
    EXPECT_FALSE(display->isFullScreen());
    EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(display->geometry())) << display->geometry().x();
    EXPECT_FALSE(notice()->isVisible());
    // Choosing a window forgets the stage screen, which is why RIGHT finds no display to take back
    // when it is added below.
    EXPECT_EQ(remembered(), QString());

    ASSERT_TRUE(setMonitor(QStringLiteral("RIGHT"), stageArea));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screens().size() == 2; }, 5000));
    QTest::qWait(comeBackMilliseconds);
    EXPECT_TRUE(display->isVisible());
    EXPECT_FALSE(display->isFullScreen());
    EXPECT_EQ(display->screen()->name(), QStringLiteral("LEFT"));
}

// Started with the stage screen away, asked for the display or remembering it: the display does not
// cover the operator's only screen and goes to the stage screen when it appears.
TEST_F(Monitors, StartedWithoutTheStageScreenTheDisplayWaitsForIt) {
    ASSERT_TRUE(deleteMonitor(QStringLiteral("RIGHT")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screens().size() == 1; }, 5000));
    // Both ways in must end the same: a name in the settings that restoreDisplay() looks for, and
    // a direct request through showOnStageScreen() with nothing remembered. Each pass begins and
    // ends with LEFT alone.
    for (bool remembering : {true, false}) {
        SCOPED_TRACE(remembering ? "remembering RIGHT" : "asked for the display");
        OperatorWindow started(store, settings, urlOpener);
        // Lets the watchdog follow this window's display too. The entry is taken out at the end of
        // the pass, before `started` is destroyed, so that no dangling pointer stays in the list.
        windows.push_back(&started);
        started.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&started));
        if (remembering) {
            settings.setValue(QLatin1String(OperatorWindow::screenNameKey), QStringLiteral("RIGHT"));
            settings.setValue(QLatin1String(OperatorWindow::screenSerialKey), QString());
            EXPECT_FALSE(started.restoreDisplay());
        } else {
            // The first pass left RIGHT in the settings; without clearing them the second would be
            // a remembered start as well.
            settings.clear();
            started.showOnStageScreen();
        }
        // Waits past the full-screen delay so that a display put over LEFT late would be seen, by
        // the checks here and by the watchdog.
        QTest::qWait(OperatorWindow::fullScreenDelayMilliseconds + 300);
        EXPECT_TRUE(started.waitingForStageScreen());
        EXPECT_FALSE(started.displayWindow() && started.displayWindow()->isVisible());

        ASSERT_TRUE(setMonitor(QStringLiteral("RIGHT"), stageArea));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return covers(started.displayWindow(), screenNamed(QStringLiteral("RIGHT"))); },
            comeBackMilliseconds));
        EXPECT_FALSE(started.waitingForStageScreen());
        ASSERT_TRUE(deleteMonitor(QStringLiteral("RIGHT")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screens().size() == 1; }, 5000));
        EXPECT_TRUE(started.waitingForStageScreen());
        windows.pop_back();
    }
}

struct Burst {
    const char* name;
    std::vector<std::function<bool()>> changes; // five, 150 ms apart
    QString endsOn;                             // the display covers this screen; empty: it waits hidden
    QRect endArea;
};

// Five changes within a second end where the last change alone would have led.
TEST_F(Monitors, FiveChangesWithinASecondEndAsTheLastAlone) {
    // `remove` and what add() returns are run later, in the loop, not while the table is built.
    // The inner lambda copies `area`, because add()'s own parameter is gone by then.
    const auto remove = [] { return deleteMonitor(QStringLiteral("RIGHT")); };
    const auto add = [](QRect area) { return [area] { return setMonitor(QStringLiteral("RIGHT"), area); }; };
    // `wide` changes the size and `lower` only the position, so the third burst covers both kinds
    // of change.
    const QRect wide(1280, 0, 1920, 1080), lower(1280, 200, 1280, 720);
    const Burst bursts[] = {
        {"away, back, away, back, away", {remove, add(stageArea), remove, add(stageArea), remove}, {}, {}},
        {"away and back twice, ending wider",
         {remove, add(stageArea), remove, add(stageArea), add(wide)},
         QStringLiteral("RIGHT"),
         wide},
        {"resized five times",
         {add(wide), add(lower), add(wide), add(lower), add(stageArea)},
         QStringLiteral("RIGHT"),
         stageArea},
    };
    for (const Burst& burst : bursts) {
        SCOPED_TRACE(burst.name);
        // A burst starts from whatever the one before left. After the first, RIGHT is away and
        // must be added again; after the second it is still 1920x1080, which coversStage() accepts
        // because it compares with the screen's present geometry. putOnStage() steps in only if
        // the display did not come back by itself.
        if (!screenNamed(QStringLiteral("RIGHT"))) {
            ASSERT_TRUE(add(stageArea)());
        }
        if (!QTest::qWaitFor([&] { return coversStage(); }, comeBackMilliseconds))
            putOnStage();
        for (std::size_t i = 0; i < burst.changes.size(); ++i) {
            if (i > 0)
                QTest::qWait(150);
            ASSERT_TRUE(burst.changes[i]());
        }
        if (burst.endsOn.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return hiddenAndWaiting(); }, comeBackMilliseconds));
            // Hidden once is not enough: a late reaction to one of the earlier changes could still
            // bring the display back, so it is checked again after the follower's longest wait.
            QTest::qWait(ScreenFollower::longestWaitMilliseconds);
            EXPECT_TRUE(hiddenAndWaiting());
        } else {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // coversStage() alone could be true at a size in the middle of the burst, for
                    // example at 1280x720 just before the change to 1920x1080. Asking for the end
                    // area ties the wait to the last change.
                    return coversStage(burst.endsOn) && window.displayWindow()->geometry() == burst.endArea;
                },
                comeBackMilliseconds))
                << [&] {
                       // GoogleTest evaluates what is streamed only when the expectation fails, so
                       // this lists the screens and the display as they are at that moment.
                       QString text;
                       for (QScreen* screen : QGuiApplication::screens())
                           text += screen->name() + QStringLiteral(" %1x%2+%3 ")
                                                        .arg(screen->geometry().width())
                                                        .arg(screen->geometry().height())
                                                        .arg(screen->geometry().x());
                       if (DisplayWindow* display = window.displayWindow())
                           text += QStringLiteral("display %1 %2,%3 %4x%5 on %6 full screen %7")
                                       .arg(display->isVisible())
                                       .arg(display->x())
                                       .arg(display->y())
                                       .arg(display->width())
                                       .arg(display->height())
                                       .arg(display->screen()->name())
                                       .arg(display->isFullScreen());
                       return text.toStdString();
                   }();
            QTest::qWait(ScreenFollower::longestWaitMilliseconds);
            EXPECT_TRUE(coversStage(burst.endsOn));
            EXPECT_FALSE(notice()->isVisible());
        }
        // The operator's own window, frame included, must not have been pushed off LEFT by the
        // changes.
        EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(window.frameGeometry()));
    }
}

} // namespace
} // namespace velmora
