/*
 * Keeps the display and the operator's window on screens that exist while screens come, go and
 * change. Qt's screen signals lead to changed, which lets a burst of them end before settle runs.
 * settle gathers plain facts, has followStep choose one step from them and carries it out, partly
 * through the hooks. While m_waiting is set, the display has been taken off and a screen for it is
 * awaited. Removal of the screen under a full-screen display is acted on at once, ahead of that
 * wait.
 */
#include "ui/screen_follower.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace velmora {

// One shared pixel counts as being on a screen: with a screen 1920 wide at 0,0, a window at 1919,0
// is on it and one at 1920,0 is not. An empty list gives true.
bool onNoScreen(const QRect& window, const QList<QRect>& screens) {
    return std::none_of(screens.begin(), screens.end(),
                        [&](const QRect& screen) { return screen.intersects(window); });
}

// Decides from the facts alone and touches no window. The screen in the step is an index into the
// list passed in, so the caller must apply it to screens in the same order.
FollowStep followStep(const QList<ScreenFacts>& screens, const DisplayFacts& display,
                      const QString& rememberedName, const QString& rememberedSerial) {
    using Kind = FollowStep::Kind;
    if (display.waiting) {
        // The operator's own screen never takes the display back: that would cover the controls.
        if (!rememberedName.isEmpty()) {
            // Name and serial must both match. known is not looked at, so the remembered screen is
            // taken even if it was there when the display came off.
            for (int i = 0; i < screens.size(); ++i) {
                if (!screens[i].operators && screens[i].name == rememberedName &&
                    screens[i].serial == rememberedSerial)
                    return {Kind::putFullScreen, i};
            }
        }
        // With the operator's screen at 0, a known one at 1 and a new one at 2, the display goes
        // to 2. A second new one at 3 leaves it waiting.
        int fresh = -1;
        for (int i = 0; i < screens.size(); ++i) {
            if (screens[i].operators || screens[i].known)
                continue;
            if (fresh >= 0)
                return {}; // two new screens: which one faces the stage is the operator's call
            fresh = i;
        }
        if (fresh >= 0)
            return {Kind::putFullScreen, fresh};
        return {};
    }
    if (!display.visible)
        return {};
    QList<QRect> areas;
    for (const ScreenFacts& screen : screens)
        areas.append(screen.geometry);
    if (display.fullScreen) {
        // The index is -1 when the display's screen is not in the list, so it is checked before it
        // is used below.
        if (display.screen < 0 || display.screen >= screens.size() || onNoScreen(display.geometry, areas))
            return {Kind::takeOff};
        if (display.geometry != screens[display.screen].geometry)
            return {Kind::putFullScreen, display.screen};
        return {};
    }
    if (onNoScreen(display.geometry, areas))
        return {Kind::bringIntoView};
    return {};
}

ScreenFollower::ScreenFollower(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks)) {
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &ScreenFollower::settle);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenFollower::screenRemoved);
}

void ScreenFollower::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &ScreenFollower::changed);
}

void ScreenFollower::screenRemoved(QScreen* screen) {
    // Hidden before the screen is gone: the window system would otherwise move the full-screen
    // display onto a remaining screen, which may be the operator's.
    QWidget* display = m_hooks.display();
    if (!m_waiting && display && display->isVisible() && display->isFullScreen() &&
        display->screen() == screen)
        takeOff();
    changed();
}

// Each change restarts the wait, but not past longestWaitMilliseconds after the first of the
// burst. If that were 3000 and settleMilliseconds 500, a change 2800 after the first would wait
// 200, and one after 3000 would wait 0.
void ScreenFollower::changed() {
    if (!m_firstChange.isValid())
        m_firstChange.start();
    const qint64 left = longestWaitMilliseconds - m_firstChange.elapsed();
    m_settle.start(int(std::clamp<qint64>(left, 0, settleMilliseconds)));
}

void ScreenFollower::takeOff() {
    // The screens present now are noted, so that followStep counts as new those that come later.
    m_known.clear();
    for (QScreen* screen : QGuiApplication::screens())
        m_known.append(screen);
    // The window goes with its screen: one made anew when it is next shown carries no full-screen
    // state or place from a screen that is gone (without a window manager the window system keeps
    // them on the hidden window).
    if (m_hooks.display())
        m_hooks.dropDisplay();
    if (!m_waiting) {
        m_waiting = true;
        emit waitingChanged(true);
    }
}

// Also reached when a display that was not waiting is put back on a screen whose geometry changed;
// no signal is sent then.
void ScreenFollower::stopWaiting() {
    m_known.clear();
    if (m_waiting) {
        m_waiting = false;
        emit waitingChanged(false);
    }
}

// The size is cut to the screen's free area, but the window's minimum wins over that. A window of
// 800 by 600 in a free area of 1280 by 720 at 0,0 lands at 240,60.
QRect ScreenFollower::windowPlace(QWidget* window, QSize size, QScreen* screen) const {
    const QRect room = screen->availableGeometry();
    size = size.boundedTo(room.size()).expandedTo(window->minimumSize());
    QRect place(QPoint(), size);
    place.moveCenter(room.center());
    return place;
}

void ScreenFollower::settle() {
    // Ends the burst, so the next change starts a new count.
    m_firstChange.invalidate();
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* own = m_hooks.operatorScreen();
    QList<ScreenFacts> facts;
    QList<QRect> areas;
    for (QScreen* screen : screens) {
        ScreenFacts fact;
        fact.name = screen->name();
        fact.serial = screen->serialNumber();
        fact.geometry = screen->geometry();
        fact.operators = screen == own;
        fact.known = std::any_of(m_known.begin(), m_known.end(),
                                 [screen](const QPointer<QScreen>& known) { return known == screen; });
        facts.append(fact);
        areas.append(fact.geometry);
    }
    // The operator's window too may be left where a screen was: without a window manager nobody
    // else moves it back.
    QWidget* operatorWindow = m_hooks.operatorWindow();
    if (operatorWindow && operatorWindow->isVisible() && own &&
        onNoScreen(operatorWindow->frameGeometry(), areas))
        operatorWindow->move(
            windowPlace(operatorWindow, operatorWindow->frameGeometry().size(), own).topLeft());

    QWidget* display = m_hooks.display();
    DisplayFacts state;
    state.waiting = m_waiting;
    if (display) {
        state.visible = display->isVisible();
        state.fullScreen = display->isFullScreen();
        state.screen = int(screens.indexOf(display->screen()));
        state.geometry = display->geometry();
    }
    const FollowStep step = followStep(facts, state, m_hooks.rememberedName(), m_hooks.rememberedSerial());
    switch (step.kind) {
    case FollowStep::Kind::stay:
        break;
    case FollowStep::Kind::takeOff:
        takeOff();
        break;
    case FollowStep::Kind::putFullScreen:
        // The facts were built in the order of screens, so the index fits this list. The display
        // is placed before stopWaiting sends waitingChanged(false).
        m_hooks.putFullScreen(screens[step.screen]);
        stopWaiting();
        break;
    case FollowStep::Kind::bringIntoView:
        if (display && own)
            display->setGeometry(windowPlace(display, display->size(), own));
        break;
    }
}

} // namespace velmora
