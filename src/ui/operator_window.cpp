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
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "display/display_window.h"
#include "display/face_view.h"
#include "store/store.h"
#include "ui/control_panel.h"
#include "ui/screen_follower.h"
#include "ui/support.h"
#include "ui/url_opener.h"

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
    QSize size(1180, 760);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(minimumSize()));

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

    // A build without a support address has nowhere to send a request.
    if (!Support::address().isEmpty()) {
        QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
        help->setObjectName(QStringLiteral("helpMenu"));
        QAction* request = help->addAction(QStringLiteral("Request a feature"));
        request->setObjectName(QStringLiteral("requestFeatureAction"));
        connect(request, &QAction::triggered, this,
                [this] { m_urlOpener.open(Support::featureRequestURL()); });
    }
}

bool OperatorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_rightColumn &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fitPreview();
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
        m_display->setKeyHandler([this](QKeyEvent* event) {
            if (auto* panel = qobject_cast<ControlPanel*>(m_control))
                return panel->handleKey(event);
            if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier)
                return false;
            return controlShortcut(QKeyCombination(Qt::Key(event->key())));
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

bool OperatorWindow::controlShortcut(QKeyCombination key) {
    return triggerShortcut(m_control, key);
}

void OperatorWindow::closeEvent(QCloseEvent* event) {
    // Closing the operator's window ends Velmora, display window included; a full-screen display
    // stays remembered for the next start.
    m_quitting = true;
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

bool triggerShortcut(QWidget* root, QKeyCombination key) {
    if (!root)
        return false;
    const QKeySequence sequence(key);
    for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>()) {
        if (candidate->shortcut() == sequence && candidate->isEnabled() && candidate->isVisibleTo(root)) {
            candidate->click();
            return true;
        }
    }
    for (QShortcut* candidate : root->findChildren<QShortcut*>()) {
        if (candidate->keys().contains(sequence) && candidate->isEnabled()) {
            emit candidate->activated();
            return true;
        }
    }
    QList<QAction*> actions = root->actions();
    actions += root->findChildren<QAction*>();
    for (QAction* candidate : actions) {
        if (candidate->shortcuts().contains(sequence) && candidate->isEnabled()) {
            candidate->trigger();
            return true;
        }
    }
    return false;
}

} // namespace velmora
