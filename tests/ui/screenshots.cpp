// Draws the running-order tab, the line editor and the settings tab with a running order of five
// lines, a finished line and a message, into PNG files in the folder given (default: screenshots).
// Not a test: a way to look at the views without a desktop.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>

#include "ui/line_editor.h"
#include "ui/running_order_view.h"
#include "ui/settings_panel.h"
#include "ui_support.h"

using namespace velmora;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    test::StoreHarness h;
    Store& store = *h.store;
    TimerState next = store.state();
    next.segments = std::vector<Segment>{
        Segment{Uuid::random(), "Welcome and housekeeping", 300, "Mara Quist", "", "9:00", {}},
        Segment{Uuid::random(),
                "Keynote: building for the stage",
                2700,
                "Dr. Ilse Brandt",
                "Clicker on desk",
                "9:05",
                {}},
        Segment{Uuid::random(), "Panel: live events after dark", 1800, "Three guests", "", "", {}},
        Segment{Uuid::random(), "Coffee break", 900, "", "", "10:20", {}},
        Segment{Uuid::random(), "Lightning talks", 1200, "Open stage", "", "", {}},
    };
    store.setState(next);
    store.send(Command::load(0));
    store.send(Command::start());
    h.time += 327;
    store.send(Command::next());
    store.send(Command::start());
    store.send(Command::message("Five minutes left"));

    test::ScriptedDialogs dialogs;
    test::RecordingUrlOpener urls;

    RunningOrderView view(store, dialogs);
    view.resize(440, 720);
    view.show();
    SettingsPanel settings(store, dialogs, urls);
    settings.resize(440, 1500);
    settings.show();
    dialogs.openAnswers = {h.path(QStringLiteral("missing.png"))};
    settings.findChild<QPushButton*>(QStringLiteral("logoButton"))->click();

    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    settle();
    view.grab().save(folder + QStringLiteral("/running_order.png"));
    view.resize(900, 720);
    settle();
    view.grab().save(folder + QStringLiteral("/running_order_wide.png"));
    settings.grab().save(folder + QStringLiteral("/settings.png"));
    TimerState withActual = store.state();
    LineEditor editor(withActual.segments[0], {}, [&] { return store.now(); });
    editor.show();
    settle();
    editor.grab().save(folder + QStringLiteral("/line_editor.png"));
    return 0;
}
