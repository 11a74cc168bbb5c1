#pragma once
// The operator's window "Velmora": on the left a 440-wide tab column (Control, Running order,
// Settings); on the right the live 16:9 preview of the face, the two display buttons, the join card
// and a flexible space. It owns the one display window and puts it full screen on another screen.
// While the display is full screen on a screen other than the operator's, that screen (name and
// serial number) is kept in the settings, so a start after a quit, crash or power cut puts the
// display back there when that screen is attached. While the stage screen is away (unplugged, or not
// yet switched on at start) the display waits hidden and a line above the preview says so.
// The window remembers its own place, size and tab there too. Quitting while a show is on (the timer
// runs, or the display is full screen on another screen) asks first; signals and the session
// manager's quit never ask.

#include <memory>

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>

class QKeyEvent;
class QScreen;
class QSettings;
class QTabWidget;
class QUndoStack;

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
    // The running order's edit history, behind Edit > Undo and Redo; the window keeps an empty one
    // when there is none.
    QUndoStack* history = nullptr;
};

// The first place of the window, frame included: the preferred size where the screen's available
// area has room for it and its frame, never below the minimum, centred in that area. Returns the
// geometry of the window without its frame.
QRect firstWindowGeometry(const QRect& available, const QMargins& frame, QSize preferred, QSize minimum);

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
    // Settings keys of the window's own place and size, and its open tab.
    static constexpr const char* geometryKey = "windowGeometry";
    static constexpr const char* tabKey = "windowTab";
    static constexpr int preferredWidth = 1180;
    static constexpr int preferredHeight = 760;

    // The question asked before quitting during a show.
    static constexpr const char* quitQuestion = "Quit Velmora? The display on the stage screen will close.";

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

    // True while quitting would end a show: the timer runs or the display is full screen on a
    // screen other than the operator's.
    bool showIsOn() const;
    // Quit, Ctrl+Q and the close button: asks first during a show, then ends the program.
    void quit();
    // From here on the program ends without asking (the session is ending).
    void endWithoutAsking();
    // Brings the window forward, as when a second start asks for it; `token` is the Wayland
    // activation token of that start, when it had one.
    void bringForward(const QByteArray& token = {});
    // Keeps the window's place, size and tab for the next start.
    void rememberWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DisplayWindow& ensureDisplay();
    void putFullScreen(QScreen* target, bool takeFocus = true);
    void rememberScreen(QScreen* screen);
    void forgetScreen();
    void fitPreview();
    void buildMenus(QUndoStack* history);
    void fitToFont();
    void fitMinimum();
    void restoreWindow();
    void fitToScreen();
    bool askToQuit();
    void showKeys();
    void showAbout();

    Store& m_store;
    QSettings& m_settings;
    UrlOpener& m_urlOpener;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_saveProblem = nullptr;
    bool m_fitQueued = false;
    QWidget* m_control = nullptr;
    FaceView* m_preview = nullptr;
    QWidget* m_rightColumn = nullptr;
    QLayout* m_previewButtons = nullptr;
    QWidget* m_joinCard = nullptr;
    QWidget* m_stageNotice = nullptr;
    ScreenFollower* m_follower = nullptr;
    std::unique_ptr<DisplayWindow> m_display;
    bool m_quitting = false;
    bool m_askBeforeQuitting = true;
    // The window had no remembered place: once its frame is known it is fitted to the screen.
    bool m_fitPending = false;
    bool m_asking = false;
};

} // namespace velmora
