#include "ui/windows.h"

#include "ui/operator_window.h"

namespace velmora {

namespace {

// The views of the tab column and the join card; empty ones get placeholders.
OperatorViews makeViews(Store&) {
    return {};
}

} // namespace

std::unique_ptr<OperatorWindow> showWindows(Store& store, QSettings& settings, UrlOpener& urlOpener,
                                            const WindowOptions& options) {
    auto window = std::make_unique<OperatorWindow>(store, settings, urlOpener, makeViews(store));
    window->show();
    if (options.showDisplay)
        window->showOnOtherScreen();
    else
        window->restoreDisplay();
    return window;
}

} // namespace velmora
