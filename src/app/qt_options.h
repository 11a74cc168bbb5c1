#pragma once
// Qt's own command-line options, found before any application object exists. They decide the kind
// of application (a platform named on the command line opens windows without a display), and a run
// without windows accepts and drops them, since only a QGuiApplication would take them. Velmora's
// own options never take one of these names.

#include <QStringList>

namespace velmora {

struct QtOptions {
    bool headless = false;      // --headless is among the arguments
    bool helpOrVersion = false; // -h, --help or --version is
    bool platformNamed = false; // -platform NAME (or --platform) is
    QStringList rest;           // the arguments without Qt's options and their values
};

// Qt's options that take a value ("-style fusion" or "-style=fusion"); on xcb -display, -name,
// -title and -geometry too.
inline constexpr const char* qtValueOptions[] = {"platform",        "platformpluginpath",
                                                 "platformtheme",   "plugin",
                                                 "qwindowgeometry", "qwindowicon",
                                                 "qwindowtitle",    "style",
                                                 "stylesheet",      "session",
                                                 "display",         "name",
                                                 "title",           "geometry",
                                                 "qmljsdebugger"};
// Qt's options that are a word alone.
inline constexpr const char* qtFlagOptions[] = {"reverse", "widgetcount", "nograb",
                                                "dograb",  "sync",        "testability"};

QtOptions findQtOptions(const QStringList& arguments);

} // namespace velmora
