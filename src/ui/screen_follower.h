#pragma once
// The display follows the stage screen while Velmora runs. When the screen it is full screen on goes
// away it leaves full screen and hides at once, so it never lands over the operator's screen, and
// waits; when that screen comes back (the same name and serial number), or failing that when exactly
// one new screen other than the operator's appears, it goes full screen there. Screen changes are
// weighed once they have settled, so a burst of them ends as if only the last had happened; what to
// do is a pure function of the screens and the display's state.

#include <functional>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

class QScreen;
class QWidget;

namespace velmora {

struct ScreenFacts {
    QString name;
    QString serial;
    QRect geometry;
    bool operators = false; // the operator window is on it
    bool known = false;     // it was there when the display began to wait
};

struct DisplayFacts {
    bool waiting = false; // taken off a stage screen that went away, until it returns
    bool visible = false;
    bool fullScreen = false;
    int screen = -1; // the display's screen among the screens; -1 when it is gone
    QRect geometry;
};

struct FollowStep {
    enum class Kind {
        stay,
        takeOff,       // leave full screen, hide and wait for the stage screen
        putFullScreen, // full screen on `screen` (back from waiting, or fitted to a changed screen)
        bringIntoView, // a plain window left where no screen is any more
    };
    Kind kind = Kind::stay;
    int screen = -1;
    bool operator==(const FollowStep&) const = default;
};

// What the display does now that the screens are `screens`; `rememberedName` and `rememberedSerial`
// name the stage screen (an empty name: none is remembered).
FollowStep followStep(const QList<ScreenFacts>& screens, const DisplayFacts& display,
                      const QString& rememberedName, const QString& rememberedSerial);

// True when `window` overlaps none of `screens`.
bool onNoScreen(const QRect& window, const QList<QRect>& screens);

// Watches the screens and carries out followStep for the display window.
class ScreenFollower : public QObject {
    Q_OBJECT
public:
    // Changes are weighed this long after the last one, and never later than the longest wait after
    // the first one.
    static constexpr int settleMilliseconds = 400;
    static constexpr int longestWaitMilliseconds = 1500;

    struct Hooks {
        std::function<QWidget*()> display; // null while there is none
        std::function<QWidget*()> operatorWindow;
        std::function<QScreen*()> operatorScreen;
        std::function<QString()> rememberedName;
        std::function<QString()> rememberedSerial;
        std::function<void(QScreen*)> putFullScreen;
        std::function<void()> dropDisplay; // closes and deletes the display window
    };

    explicit ScreenFollower(Hooks hooks, QObject* parent = nullptr);

    bool waiting() const { return m_waiting; }
    // Takes the display off (it is made anew when it is next shown) and waits for the stage screen;
    // the screens attached now are not new when they are seen again.
    void takeOff();
    // The operator placed the display: no more waiting.
    void stopWaiting();

signals:
    void waitingChanged(bool waiting);

private:
    void watch(QScreen* screen);
    void screenRemoved(QScreen* screen);
    void changed();
    void settle();
    QRect windowPlace(QWidget* window, QSize size, QScreen* screen) const;

    Hooks m_hooks;
    bool m_waiting = false;
    QList<QPointer<QScreen>> m_known;
    QTimer m_settle;
    QElapsedTimer m_firstChange;
};

} // namespace velmora
