#include "ui/operator_window.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>

#include "display/display_window.h"
#include "display/face_view.h"
#include "store/store.h"
#include "ui/control_panel.h"
#include "ui/screen_follower.h"
#include "ui/single_keys.h"
#include "ui/support.h"
#include "ui/url_opener.h"
#include "ui/view_kit.h"

namespace velmora {

namespace {

QWidget* orPlaceholder(QWidget* view, const QString& name) {
    if (view)
        return view;
    auto* placeholder = new QWidget;
    placeholder->setObjectName(name);
    placeholder->setAccessibleName(name);
    return placeholder;
}

QPushButton* button(const QString& text, const QString& name) {
    auto* pushButton = new QPushButton(text);
    pushButton->setObjectName(name);
    pushButton->setAccessibleName(text);
    return pushButton;
}

} // namespace

OperatorWindow::OperatorWindow(Store& store, QSettings& settings, UrlOpener& urlOpener, OperatorViews views,
                               QWidget* parent)
    : QMainWindow(parent)
    , m_store(store)
    , m_settings(settings)
    , m_urlOpener(urlOpener) {
    setWindowTitle(QStringLiteral("Velmora"));
    setObjectName(QStringLiteral("operatorWindow"));
    setAccessibleName(QStringLiteral("Velmora"));
    setMinimumSize(minimumWidth, minimumHeight);
    kit::FocusRingStyle::install();

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* tabColumn = new QWidget;
    auto* tabColumnLayout = new QVBoxLayout(tabColumn);
    tabColumnLayout->setContentsMargins(8, 8, 8, 8);
    // A save that failed stays in view above the tabs until the next save succeeds: the operator
    // must know that the show is no longer being kept.
    auto* saveProblem = new QLabel;
    saveProblem->setObjectName(QStringLiteral("saveProblem"));
    saveProblem->setAccessibleName(QStringLiteral("Save problem"));
    saveProblem->setWordWrap(true);
    saveProblem->setFixedWidth(tabColumnWidth);
    saveProblem->setStyleSheet(QStringLiteral("color: white; background: #C62828; border-radius: 6px; "
                                              "padding: 6px; font-weight: bold;"));
    const auto showSaveProblem = [saveProblem, &store] {
        saveProblem->setText(store.saveProblem());
        saveProblem->setVisible(!store.saveProblem().isEmpty());
    };
    showSaveProblem();
    connect(&store, &Store::saveProblemChanged, saveProblem, showSaveProblem);
    tabColumnLayout->addWidget(saveProblem);
    m_saveProblem = saveProblem;
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setAccessibleName(QStringLiteral("Operator views"));
    m_tabs->setFixedWidth(tabColumnWidth);
    m_control = orPlaceholder(views.control, QStringLiteral("controlPlaceholder"));
    m_tabs->addTab(m_control, QStringLiteral("Control"));
    m_tabs->addTab(orPlaceholder(views.runningOrder, QStringLiteral("runningOrderPlaceholder")),
                   QStringLiteral("Running order"));
    m_tabs->addTab(orPlaceholder(views.settings, QStringLiteral("settingsPlaceholder")),
                   QStringLiteral("Settings"));
    tabColumnLayout->addWidget(m_tabs);
    row->addWidget(tabColumn);

    auto* right = new QWidget;
    right->setObjectName(QStringLiteral("rightColumn"));
    auto* stack = new QVBoxLayout(right);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);
    // While the stage screen is away the display waits hidden; one line says so and offers the
    // display as a window in the meantime.
    m_stageNotice = new QWidget;
    m_stageNotice->setObjectName(QStringLiteral("stageScreenNotice"));
    m_stageNotice->setStyleSheet(
        QStringLiteral("#stageScreenNotice { background: #FFF4D6; border-radius: 6px; }"
                       "#stageScreenNotice QLabel { color: #4A3800; }"));
    m_stageNotice->setAttribute(Qt::WA_StyledBackground);
    auto* noticeRow = new QHBoxLayout(m_stageNotice);
    noticeRow->setContentsMargins(10, 4, 4, 4);
    auto* noticeText = new QLabel(QString::fromUtf8(stageScreenGoneText));
    noticeText->setObjectName(QStringLiteral("stageScreenNoticeText"));
    noticeText->setAccessibleName(QString::fromUtf8(stageScreenGoneText));
    auto* asWindow = button(QStringLiteral("Open it as a window"), QStringLiteral("displayAsWindowButton"));
    connect(asWindow, &QPushButton::clicked, this, &OperatorWindow::openDisplay);
    noticeRow->addWidget(noticeText, 1);
    noticeRow->addWidget(asWindow);
    m_stageNotice->hide();
    stack->addWidget(m_stageNotice);
    m_preview = new FaceView(store, FaceView::Shape::preview);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setAccessibleName(QStringLiteral("Preview of the display"));
    stack->addWidget(m_preview);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* open = button(QStringLiteral("Open the display window"), QStringLiteral("openDisplayButton"));
    auto* fullScreen =
        button(QStringLiteral("Full screen on the other screen"), QStringLiteral("fullScreenButton"));
    connect(open, &QPushButton::clicked, this, &OperatorWindow::openDisplay);
    connect(fullScreen, &QPushButton::clicked, this, &OperatorWindow::showOnOtherScreen);
    buttons->addWidget(open);
    buttons->addWidget(fullScreen);
    stack->addLayout(buttons);
    stack->setAlignment(buttons, Qt::AlignHCenter);

    QWidget* joinCard = orPlaceholder(views.joinCard, QStringLiteral("joinCardPlaceholder"));
    stack->addWidget(joinCard, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    row->addWidget(right, 1);
    m_rightColumn = right;
    m_previewButtons = buttons;
    m_joinCard = joinCard;
    right->installEventFilter(this);
    setCentralWidget(central);

    ScreenFollower::Hooks hooks;
    hooks.display = [this] { return static_cast<QWidget*>(m_display.get()); };
    hooks.operatorWindow = [this] { return static_cast<QWidget*>(this); };
    hooks.operatorScreen = [this] { return operatorScreen(); };
    hooks.rememberedName = [this] { return m_settings.value(QLatin1String(screenNameKey)).toString(); };
    hooks.rememberedSerial = [this] { return m_settings.value(QLatin1String(screenSerialKey)).toString(); };
    hooks.putFullScreen = [this](QScreen* target) { putFullScreen(target, false); };
    hooks.dropDisplay = [this] {
        // Not the operator closing it: the screen stays remembered.
        m_display->disconnect(this);
        m_display->hide();
        m_display.reset();
    };
    m_follower = new ScreenFollower(std::move(hooks), this);
    connect(m_follower, &ScreenFollower::waitingChanged, m_stageNotice, [this](bool waiting) {
        m_stageNotice->setVisible(waiting);
        fitPreview();
    });

    buildMenus(views.history);
    fitToFont();
    restoreWindow();
    // The session manager's quit comes without a chance to ask; what the Store holds is already kept.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, &OperatorWindow::endWithoutAsking);
}

void OperatorWindow::buildMenus(QUndoStack* history) {
    if (!history)
        history = new QUndoStack(this);
    QMenu* app = menuBar()->addMenu(QStringLiteral("&Velmora"));
    app->setObjectName(QStringLiteral("velmoraMenu"));
    QAction* quit = app->addAction(QStringLiteral("&Quit"));
    quit->setObjectName(QStringLiteral("quitAction"));
    // Named outright: some platform themes give the standard Quit no key at all.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &OperatorWindow::quit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    QAction* undo = history->createUndoAction(this, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = history->createRedoAction(this, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undo);
    edit->addAction(redo);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* keys = help->addAction(QStringLiteral("&Keyboard shortcuts"));
    keys->setObjectName(QStringLiteral("keysAction"));
    connect(keys, &QAction::triggered, this, &OperatorWindow::showKeys);
    // A build without a support address has nowhere to send a request.
    if (!Support::address().isEmpty()) {
        QAction* request = help->addAction(QStringLiteral("Request a feature"));
        request->setObjectName(QStringLiteral("requestFeatureAction"));
        connect(request, &QAction::triggered, this,
                [this] { m_urlOpener.open(Support::featureRequestURL()); });
    }
    help->addSeparator();
    QAction* about = help->addAction(QStringLiteral("&About Velmora"));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &OperatorWindow::showAbout);
}

void OperatorWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The views take the new font in turn; the column is measured once they all have it.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && !m_fitQueued) {
        m_fitQueued = true;
        QTimer::singleShot(0, this, &OperatorWindow::fitToFont);
    }
}

void OperatorWindow::fitToFont() {
    m_fitQueued = false;
    // A scrolling tab keeps the width of its widest row, so a larger system font widens the column
    // instead of cutting controls off at its side.
    for (QScrollArea* area : m_tabs->findChildren<QScrollArea*>()) {
        if (!area->widgetResizable() || !area->widget() ||
            area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            continue;
        area->setMinimumWidth(area->widget()->minimumSizeHint().width() +
                              area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth());
    }
    const int width = std::max(int(tabColumnWidth), m_tabs->minimumSizeHint().width());
    m_tabs->setFixedWidth(width);
    m_saveProblem->setFixedWidth(width);
    layout()->invalidate();
    fitMinimum();
}

void OperatorWindow::fitMinimum() {
    // Never smaller than what its columns need (the join card grows when a link appears), so
    // nothing is squeezed over anything else.
    const QSize needed = QSize(minimumWidth, minimumHeight).expandedTo(layout()->minimumSize());
    if (needed != minimumSize())
        setMinimumSize(needed);
}

void OperatorWindow::showKeys() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Keyboard shortcuts"), keyListText(),
                    QMessageBox::Close, this);
    box.setObjectName(QStringLiteral("keysBox"));
    box.setTextFormat(Qt::RichText);
    box.exec();
}

void OperatorWindow::showAbout() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Velmora"), Support::aboutText(),
                    QMessageBox::Close, this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setIconPixmap(windowIcon().pixmap(64, 64));
    box.exec();
}

QRect firstWindowGeometry(const QRect& available, const QMargins& frame, QSize preferred, QSize minimum) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize size = preferred.boundedTo(room).expandedTo(minimum);
    const int outerWidth = size.width() + frame.left() + frame.right();
    const int outerHeight = size.height() + frame.top() + frame.bottom();
    // Centred; a window larger than the area (its minimum is) keeps its title bar in view.
    const int x = available.x() + std::max(0, (available.width() - outerWidth) / 2);
    const int y = available.y() + std::max(0, (available.height() - outerHeight) / 2);
    return QRect(QPoint(x + frame.left(), y + frame.top()), size);
}

void OperatorWindow::restoreWindow() {
    const QByteArray geometry = m_settings.value(QLatin1String(geometryKey)).toByteArray();
    const int tab = m_settings.value(QLatin1String(tabKey), 0).toInt();
    if (tab >= 0 && tab < m_tabs->count())
        m_tabs->setCurrentIndex(tab);
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available =
        screen ? screen->availableGeometry() : QRect(0, 0, preferredWidth, preferredHeight);
    setGeometry(firstWindowGeometry(available, {}, QSize(preferredWidth, preferredHeight), minimumSize()));
    m_fitPending = true;
}

void OperatorWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The frame is the window manager's and known only once the window is on screen.
    if (m_fitPending)
        QTimer::singleShot(250, this, &OperatorWindow::fitToScreen);
}

void OperatorWindow::fitToScreen() {
    if (!m_fitPending || !isVisible() || isMaximized() || isFullScreen())
        return;
    m_fitPending = false;
    QScreen* own = screen();
    if (!own)
        return;
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    if (own->availableGeometry().contains(frame))
        return;
    const QRect fitted = firstWindowGeometry(own->availableGeometry(), margins,
                                             QSize(preferredWidth, preferredHeight), minimumSize());
    resize(fitted.size());
    move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
}

void OperatorWindow::rememberWindow() {
    m_settings.setValue(QLatin1String(geometryKey), saveGeometry());
    m_settings.setValue(QLatin1String(tabKey), m_tabs->currentIndex());
    m_settings.sync();
}

bool OperatorWindow::showIsOn() const {
    if (m_store.state().running)
        return true;
    return m_display && m_display->isVisible() && m_display->isFullScreen() &&
           m_display->screen() != operatorScreen();
}

bool OperatorWindow::askToQuit() {
    if (!m_askBeforeQuitting || !showIsOn())
        return true;
    if (m_asking)
        return false;
    m_asking = true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Velmora"), QString::fromUtf8(quitQuestion),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("quitQuestion"));
    QPushButton* quitButton = box.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    quitButton->setObjectName(QStringLiteral("quitButton"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    m_asking = false;
    return box.clickedButton() == quitButton;
}

void OperatorWindow::quit() {
    close();
}

void OperatorWindow::endWithoutAsking() {
    m_askBeforeQuitting = false;
}

void OperatorWindow::bringForward(const QByteArray& token) {
    // On Wayland only a fresh activation token lets a window take the focus from another program.
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

bool OperatorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_rightColumn &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        if (event->type() == QEvent::LayoutRequest)
            fitMinimum();
        fitPreview();
    }
    return QMainWindow::eventFilter(watched, event);
}

void OperatorWindow::fitPreview() {
    // The preview is 16:9 of the column's width, but never so tall that it pushes the join card
    // out of the column: on a short window it gives up height (and draws its 16:9 face centred in
    // what it has) so the link and the code stay in view.
    auto* stack = m_rightColumn->layout();
    const QMargins margins = stack->contentsMargins();
    const int spacing = stack->spacing();
    const int card = m_joinCard->sizeHint().expandedTo(m_joinCard->minimumSize()).height();
    int others = m_previewButtons->sizeHint().height() + card + 2 * spacing;
    if (!m_stageNotice->isHidden())
        others += m_stageNotice->sizeHint().height() + spacing;
    const int room = m_rightColumn->height() - margins.top() - margins.bottom() - others;
    const int cap = std::max(m_preview->minimumSizeHint().height(), std::max(90, room));
    if (m_preview->maximumHeight() != cap)
        m_preview->setMaximumHeight(cap);
}

OperatorWindow::~OperatorWindow() {
    // Going away with the program is not the operator leaving full screen: the screen stays
    // remembered for the next start.
    if (!m_quitting && isVisible())
        rememberWindow();
    m_quitting = true;
    if (m_display)
        m_display->disconnect(this);
}

DisplayWindow* OperatorWindow::displayWindow() const {
    return m_display.get();
}

DisplayWindow& OperatorWindow::ensureDisplay() {
    if (!m_display) {
        m_display = std::make_unique<DisplayWindow>(m_store);
        // The single keys pressed on the display act as on the control panel, under its rules.
        m_display->setKeyHandler([this](QKeyEvent* event) {
            auto* panel = qobject_cast<ControlPanel*>(m_control);
            return panel && panel->handleKey(event);
        });
        // Only the operator's own acts forget the screen: state reports from the window system can
        // arrive late while the window is made anew on its screen.
        connect(m_display.get(), &DisplayWindow::escapedFullScreen, this, [this] {
            if (!m_quitting)
                forgetScreen();
        });
        connect(m_display.get(), &DisplayWindow::closed, this, [this] {
            if (!m_quitting)
                forgetScreen();
        });
    }
    return *m_display;
}

bool OperatorWindow::waitingForStageScreen() const {
    return m_follower->waiting();
}

void OperatorWindow::openDisplay() {
    // Placed by the operator: it no longer waits for the stage screen, now or at the next start.
    if (m_follower->waiting()) {
        m_follower->stopWaiting();
        forgetScreen();
    }
    DisplayWindow& display = ensureDisplay();
    display.show();
    display.raise();
    display.activateWindow();
}

QScreen* OperatorWindow::operatorScreen() const {
    QScreen* own = isVisible() ? screen() : nullptr;
    return own ? own : QGuiApplication::primaryScreen();
}

void OperatorWindow::showOnOtherScreen() {
    openDisplay();
    QTimer::singleShot(fullScreenDelayMilliseconds, this, &OperatorWindow::placeOnOtherScreen);
}

void OperatorWindow::showOnStageScreen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (std::any_of(screens.begin(), screens.end(),
                    [this](QScreen* screen) { return screen != operatorScreen(); }))
        showOnOtherScreen();
    else
        m_follower->takeOff();
}

void OperatorWindow::placeOnOtherScreen() {
    if (!m_display || !m_display->isVisible())
        return;
    QScreen* own = operatorScreen();
    QScreen* target = own;
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate != own) {
            target = candidate;
            break;
        }
    }
    if (!target)
        return;
    if (m_display->isFullScreen())
        return;
    putFullScreen(target);
}

void OperatorWindow::putFullScreen(QScreen* target, bool takeFocus) {
    DisplayWindow& display = ensureDisplay();
    // Moved while hidden, so the window is made anew on the target screen with the target's
    // geometry: the screen first (on Wayland positions cannot be set), then the geometry (without a
    // window manager full screen alone keeps the old one), then full screen.
    if (display.screen() != target && display.isVisible())
        display.hide();
    display.setScreen(target);
    display.setGeometry(target->geometry());
    display.showFullScreen();
    // Coming back by itself it leaves the keys with the operator.
    if (takeFocus) {
        display.raise();
        display.activateWindow();
    }
    if (target != operatorScreen())
        rememberScreen(target);
}

bool OperatorWindow::restoreDisplay() {
    const QString name = m_settings.value(QLatin1String(screenNameKey)).toString();
    const QString serial = m_settings.value(QLatin1String(screenSerialKey)).toString();
    if (name.isEmpty())
        return false;
    // Screens that give no names of their own can share one: among equals, the one that is not
    // the operator's.
    QScreen* match = nullptr;
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->name() == name && candidate->serialNumber() == serial &&
            (!match || match == operatorScreen()))
            match = candidate;
    }
    if (!match) {
        // Not attached yet (a projector switched on later): it goes there when it appears.
        m_follower->takeOff();
        return false;
    }
    ensureDisplay().show();
    putFullScreen(match);
    return true;
}

void OperatorWindow::rememberScreen(QScreen* screen) {
    m_settings.setValue(QLatin1String(screenNameKey), screen->name());
    m_settings.setValue(QLatin1String(screenSerialKey), screen->serialNumber());
    // Written at once: a crash or a power cut must find it on disk.
    m_settings.sync();
}

void OperatorWindow::forgetScreen() {
    if (!m_settings.contains(QLatin1String(screenNameKey)))
        return;
    m_settings.remove(QLatin1String(screenNameKey));
    m_settings.remove(QLatin1String(screenSerialKey));
    m_settings.sync();
}

void OperatorWindow::closeEvent(QCloseEvent* event) {
    // Closing the operator's window ends Velmora, display window included; a full-screen display
    // stays remembered for the next start. exit, not quit: quit would offer every window a close
    // of its own and ask a second time.
    if (m_quitting) {
        event->accept();
        return;
    }
    if (!askToQuit()) {
        event->ignore();
        return;
    }
    rememberWindow();
    m_quitting = true;
    QMainWindow::closeEvent(event);
    // Only a running event loop is ended; a window closed outside one (in a test) just closes.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

} // namespace velmora
