#pragma once
// The window mode of the program: the operator window with its views, and the display window when
// it was full screen on an attached screen at the last stop or when asked for at start.

#include <memory>

class QSettings;

namespace velmora {

class OperatorWindow;
class Store;
class UrlOpener;

struct WindowOptions {
    // Put the display full screen on the other screen at once, as the button does; with the
    // operator's screen alone it waits for another one instead of covering it.
    bool showDisplay = false;
};

// Builds and shows the windows. `settings` is the store of the control code; the display's screen
// is remembered there too.
std::unique_ptr<OperatorWindow> showWindows(Store& store, QSettings& settings, UrlOpener& urlOpener,
                                            const WindowOptions& options);

} // namespace velmora
