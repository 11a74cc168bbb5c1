#include "ui/windows.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QIcon>

#include "ui/control_panel.h"
#include "ui/file_dialogs.h"
#include "ui/join_card.h"
#include "ui/line_editor.h"
#include "ui/operator_window.h"
#include "ui/running_order_history.h"
#include "ui/running_order_view.h"
#include "ui/settings_panel.h"

namespace velmora {

namespace {

// The views of the tab column and the join card; the window takes them over.
OperatorViews makeViews(Store& store, UrlOpener& urlOpener) {
    // The desktop's dialogs live as long as the program: the views keep a reference.
    static DesktopFileDialogs dialogs;
    OperatorViews views;
    views.control = new ControlPanel(store);
    auto* runningOrder = new RunningOrderView(store, dialogs);
    auto* history = new RunningOrderHistory(store, runningOrder);
    runningOrder->setHistory(history);
    views.runningOrder = runningOrder;
    views.history = history;
    views.settings = new SettingsPanel(store, dialogs, urlOpener);
    views.joinCard = new JoinCard(store);
    return views;
}

// The program's icon in every size it carries (the resources under :/icons), for task bars and
// window switchers that take the icon from the window rather than from the desktop entry.
QIcon programIcon() {
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("org.velmora.Velmora"));
    return icon;
}

} // namespace

std::unique_ptr<OperatorWindow> showWindows(Store& store, QSettings& settings, UrlOpener& urlOpener,
                                            const WindowOptions& options) {
    QGuiApplication::setWindowIcon(programIcon());
    auto window = std::make_unique<OperatorWindow>(store, settings, urlOpener, makeViews(store, urlOpener));
    window->show();
    if (options.showDisplay)
        window->showOnStageScreen();
    else
        window->restoreDisplay();
    return window;
}

} // namespace velmora
