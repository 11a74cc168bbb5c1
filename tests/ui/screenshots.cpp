// Draws the running-order tab, the line editor and the settings tab with a running order of five
// lines, a finished line and a message, into PNG files in the folder given (default: screenshots);
// then the whole operator window with each of its tabs at a 12-point system font (set with
// QApplication::setFont, as a desktop's font setting does). Not a test: a way to look at the views
// without a desktop.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>

#include "ui/control_panel.h"
#include "ui/join_card.h"
#include "ui/line_editor.h"
#include "ui/operator_window.h"
#include "ui/running_order_view.h"
#include "ui/settings_panel.h"
#include "ui_support.h"

using namespace velmora;

int main(int argc, char** argv) {
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that. A platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    // The server is on here, unlike the harness's default, so that the store can get the link that
    // the wait loop further down looks for.
    test::StoreHarness h(true, test::freePort());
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
    // The store's clock stands still unless moved here. The first line is planned at 300 seconds
    // and runs 327, so next() leaves it 27 seconds over.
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
    // The answer must be queued before the click, since an empty queue counts as a cancelled
    // dialog. Nothing here creates this file.
    dialogs.openAnswers = {h.path(QStringLiteral("missing.png"))};
    settings.findChild<QPushButton*>(QStringLiteral("logoButton"))->click();

    // Handling one event can post others, such as layout and paint requests, so a single pass may
    // not be enough before a grab.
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
    // The editor opens on the first line, the one already run, and asks the store for the time
    // through the callback.
    LineEditor editor(withActual.segments[0], {}, [&] { return store.now(); });
    editor.show();
    settle();
    editor.grab().save(folder + QStringLiteral("/line_editor.png"));
    editor.hide();

    Look look = store.look();
    // At 72 characters this stays under the 80 that the settings tab keeps of a typed message.
    look.quick.push_back("Please wrap up now: the next speaker is waiting at the side of the stage");
    store.setLook(look);
    // The views above are already saved, so their pictures keep the earlier font; the widgets
    // built below start with the larger one.
    QFont font = QApplication::font();
    font.setPointSize(12);
    QApplication::setFont(font);
    OperatorViews views;
    views.control = new ControlPanel(store);
    views.runningOrder = new RunningOrderView(store, dialogs);
    views.settings = new SettingsPanel(store, dialogs, urls);
    views.joinCard = new JoinCard(store);
    OperatorWindow window(store, h.settings, urls, views);
    window.resize(1366, 741);
    window.show();
    // Gives the server 50 rounds with a 20 ms pause, about a second, and then goes on with or
    // without a link. Events are processed in each round because sleeping alone would hold up
    // whatever is queued for this thread.
    for (int i = 0; i < 50 && store.link().isEmpty(); ++i) {
        settle();
        QThread::msleep(20);
    }
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
    // One name per tab, in tab order. The loop runs to tabs->count() and indexes this array, so
    // adding, removing or moving a tab means changing the names too.
    const char* const names[] = {"control", "running_order", "settings"};
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        settle();
        window.grab().save(folder + QStringLiteral("/operator_12pt_%1.png").arg(QLatin1String(names[tab])));
    }
    return 0;
}
