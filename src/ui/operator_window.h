#pragma once
// The operator's window "Velmora": on the left a 440-wide tab column (Control, Running order,
// Settings); on the right the live 16:9 preview of the face, the two display buttons, the join card
// and a flexible space. It owns the one display window and puts it full screen on another screen.
// While the display is full screen on a screen other than the operator's, that screen (name and
// serial number) is kept in the settings, so a start after a quit, crash or power cut puts the
// display back there when that screen is attached. While the stage screen is away (unplugged, or not
// yet switched on at start) the display waits hidden and a line above the preview says so.

#include <memory>

#include <QKeyCombination>
#include <QMainWindow>
#include <QPointer>

class QKeyEvent;
class QScreen;
class QSettings;
class QTabWidget;

namespace velmora {

class DisplayWindow;
class FaceView;
class ScreenFollower;
class Store;
class UrlOpener;

// The views that fill the window; each one missing is replaced by an empty placeholder.
struct OperatorViews {
    QWidget* control = nullptr;
    QWidget* runningOrder = nullptr;
    QWidget* settings = nullptr;
    QWidget* joinCard = nullptr;
};

class OperatorWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 920;
    static constexpr int minimumHeight = 620;
    static constexpr int tabColumnWidth = 440;
    static constexpr int fullScreenDelayMilliseconds = 500;

    static constexpr const char* stageScreenGoneText =
        "The stage screen is gone. The display comes back when it returns.";

    // Settings keys of the remembered display screen.
    static constexpr const char* screenNameKey = "displayScreen";
    static constexpr const char* screenSerialKey = "displayScreenSerial";

    OperatorWindow(Store& store, QSettings& settings, UrlOpener& urlOpener, OperatorViews views = {},
                   QWidget* parent = nullptr);
    ~OperatorWindow() override;

    // Opens the display window, or brings it forward when it is open.
    void openDisplay();
    // Opens the display window and, half a second later, puts it full screen on the other screen.
    void showOnOtherScreen();
    // At start: showOnOtherScreen when there is another screen, otherwise the display waits for one
    // rather than cover the operator's only screen.
    void showOnStageScreen();
    // The delayed step of showOnOtherScreen: the first screen that is not the operator's (the
    // operator's own when there is only one); nothing changes when the display is full screen.
    void placeOnOtherScreen();
    // Puts the display back full screen on the remembered screen when it is attached; otherwise the
    // display waits for it. Returns true when the display went full screen.
    bool restoreDisplay();

    DisplayWindow* displayWindow() const;
    // The stage screen went away (or was not there at start) and the display waits for it.
    bool waitingForStageScreen() const;
    QScreen* operatorScreen() const;

    // Carries out the control panel's shortcut for a key pressed elsewhere (the display window);
    // returns true when a shortcut took it.
    bool controlShortcut(QKeyCombination key);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DisplayWindow& ensureDisplay();
    void putFullScreen(QScreen* target, bool takeFocus = true);
    void rememberScreen(QScreen* screen);
    void forgetScreen();
    void fitPreview();

    Store& m_store;
    QSettings& m_settings;
    UrlOpener& m_urlOpener;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_control = nullptr;
    FaceView* m_preview = nullptr;
    QWidget* m_rightColumn = nullptr;
    QLayout* m_previewButtons = nullptr;
    QWidget* m_joinCard = nullptr;
    QWidget* m_stageNotice = nullptr;
    ScreenFollower* m_follower = nullptr;
    std::unique_ptr<DisplayWindow> m_display;
    bool m_quitting = false;
};

// Triggers the enabled button, shortcut or action under `root` bound to `key` without modifiers.
bool triggerShortcut(QWidget* root, QKeyCombination key);

} // namespace velmora
