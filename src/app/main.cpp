// Velmora's entry: chooses the kind of application (QCoreApplication for the headless mode or where
// there is no display, QApplication otherwise), lets Qt take its own options (-style, -platform,
// -reverse, -qwindowgeometry, ...), reads Velmora's from what remains, creates the one Store and runs
// either the headless mode or the windows. A display is DISPLAY or WAYLAND_DISPLAY; without one,
// windows open only on a platform named on the command line.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>
#include <QSocketNotifier>
#include <QStringList>

#include "headless.h"
#include "platform/canberra_chimes.h"
#include "platform/keep_awake_dbus.h"
#include "qt_options.h"
#include "remote/default_port.h"
#include "running_window.h"
#include "store/instance_lock.h"
#include "store/osc_link.h"
#include "store/saved.h"
#include "store/store.h"

#ifdef VELMORA_WITH_WINDOWS
#include "ui/operator_window.h"
#include "ui/url_opener.h"
#include "ui/windows.h"
#endif

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP (the terminal or SSH session of a headless run closing) end the
// program at once, through the event loop, so the Store can finish writing what it was asked to
// write. exit, not quit: quit offers the windows a close, and the operator window would ask first.
// A closed pipe on standard output must not end it: SIGPIPE is ignored.
void quitOnSignals(QCoreApplication& app) {
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool loopback = false;
    bool showDisplay = false;
    std::uint16_t port = velmora::defaultPort;
    std::optional<std::uint16_t> oscPort;  // OSC on, listening here
    std::optional<QStringList> oscTargets; // OSC on, status sent there
};

struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption headless{QStringLiteral("headless"),
                                QStringLiteral("Run without a window: the timer, its saved state and the "
                                               "server for browsers only (the default where there is no "
                                               "display).")};
    QCommandLineOption loopback{QStringLiteral("loopback"),
                                QStringLiteral("Serve browsers on this computer only (127.0.0.1).")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("The first port to try for browsers (default %1; the next 19 are "
                                           "tried when it is taken).")
                                .arg(velmora::defaultPort),
                            QStringLiteral("N")};
    QCommandLineOption showDisplay{
        QStringLiteral("show-display"),
        QStringLiteral("Put the display full screen on the other screen at start.")};
    QCommandLineOption oscPort{QStringLiteral("osc-port"),
                               QStringLiteral("Listen for OSC commands on this UDP port (default %1) and "
                                              "keep OSC on; saved in the settings.")
                                   .arg(velmora::defaultOscPort),
                               QStringLiteral("N")};
    QCommandLineOption oscTarget{
        QStringLiteral("osc-target"),
        QStringLiteral("Send the timer's status over OSC to HOST:PORT (up to %1 times; "
                       "replaces the saved targets and keeps OSC on).")
            .arg(velmora::mostOscTargets),
        QStringLiteral("HOST:PORT")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version.")};

    CommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("A stage timer. Browsers on the same network open it at the address it prints."));
        parser.addOptions({headless, showDisplay, loopback, port, oscPort, oscTarget, help, version});
    }
};

std::optional<std::uint16_t> portNumber(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value < 1 || value > 65535 || text.startsWith(u'+'))
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The options, or the message for a command line that cannot be read. Read once Qt has taken its
// own options out of the arguments.
std::optional<Options> readOptions(CommandLine& line, const QStringList& arguments, QString& error) {
    if (!line.parser.parse(arguments)) {
        error = line.parser.errorText();
        return std::nullopt;
    }
    if (!line.parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unknown argument: %1").arg(line.parser.positionalArguments().constFirst());
        return std::nullopt;
    }
    Options options;
    options.help = line.parser.isSet(line.help);
    options.version = line.parser.isSet(line.version);
    options.headless = line.parser.isSet(line.headless);
    options.loopback = line.parser.isSet(line.loopback);
    options.showDisplay = line.parser.isSet(line.showDisplay);
    if (line.parser.isSet(line.port)) {
        auto port = portNumber(line.parser.value(line.port));
        if (!port) {
            error = QStringLiteral("The port must be a number from 1 to 65535: %1")
                        .arg(line.parser.value(line.port));
            return std::nullopt;
        }
        options.port = *port;
    }
    if (line.parser.isSet(line.oscPort)) {
        auto port = portNumber(line.parser.value(line.oscPort));
        if (!port) {
            error = QStringLiteral("The OSC port must be a number from 1 to 65535: %1")
                        .arg(line.parser.value(line.oscPort));
            return std::nullopt;
        }
        options.oscPort = *port;
    }
    if (line.parser.isSet(line.oscTarget)) {
        const QStringList targets = line.parser.values(line.oscTarget);
        QStringList bad;
        velmora::oscTargets(targets, &bad);
        if (targets.size() > qsizetype(velmora::mostOscTargets)) {
            error = QStringLiteral("At most %1 OSC targets can be given.").arg(velmora::mostOscTargets);
            return std::nullopt;
        }
        if (!bad.isEmpty()) {
            error = QStringLiteral("An OSC target must be HOST:PORT: %1").arg(bad.constFirst());
            return std::nullopt;
        }
        options.oscTargets = targets;
    }
    return options;
}

// A desktop session names its display in the environment. QT_QPA_PLATFORM alone is no display: it
// is often set in a shell profile and then met over SSH, where no plugin could start.
bool displayExists() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::unique_ptr<velmora::Store> makeStore(const Options& options, const std::optional<std::string>& file,
                                          QSettings& defaults) {
    velmora::Store::Services services;
    services.keepAwake = velmora::makeKeepAwake();
    services.chimes = velmora::makeChimes();
    services.loopbackOnly = options.loopback;
    services.basePort = options.port;
    return std::make_unique<velmora::Store>(file, defaults, true, velmora::wallClock(), std::move(services));
}

} // namespace

int main(int argc, char** argv) {
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    const velmora::QtOptions qt = velmora::findQtOptions(rawArguments);

    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    // The kind of application is chosen from the few words that decide it; Qt then reads its own
    // options (a platform named on the command line opens windows without a display, as on a kiosk).
    bool windows = false;
#ifdef VELMORA_WITH_WINDOWS
    const bool displayNamed = displayExists() || qt.platformNamed;
    windows = !qt.headless && !qt.helpOrVersion && displayNamed;
    if (!qt.headless && !qt.helpOrVersion && !displayNamed) {
        QString why = QStringLiteral("velmora: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so "
                                     "Velmora runs without a window");
        if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            why += QStringLiteral("; QT_QPA_PLATFORM=%1 is not used")
                       .arg(QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")));
        why += QStringLiteral(". Name a platform with -platform to open the windows anyway.");
        std::fprintf(stderr, "%s\n", qPrintable(why));
    }
#endif
    std::unique_ptr<QCoreApplication> app;
    if (windows) {
        // Ties the windows to the installed desktop entry (its icon and name in docks and task bars).
        QGuiApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
        app = std::make_unique<QApplication>(argc, argv);
    } else
        app = std::make_unique<QCoreApplication>(argc, argv);

    // Without windows Qt's window options mean nothing; they are accepted and left aside.
    const QStringList arguments = windows ? QCoreApplication::arguments() : qt.rest;
    CommandLine line;
    QString error;
    const std::optional<Options> options = readOptions(line, arguments, error);
    if (!options) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(error));
        return 2;
    }
    if (options->version) {
        std::printf("Velmora %s\n", VELMORA_VERSION);
        return 0;
    }
    if (options->help) {
        std::fputs(qPrintable(line.parser.helpText()), stdout);
        return 0;
    }
    quitOnSignals(*app);

    // One Velmora per user: a second one would save over the first one's file. A second start with
    // windows brings the running window forward instead.
    const std::optional<std::string> file = velmora::defaultFile();
    velmora::InstanceLock lock;
    if (file && lock.acquire(*file) == velmora::InstanceLock::Result::taken) {
        if (windows && velmora::RunningWindow::bringForward(*file, qgetenv("XDG_ACTIVATION_TOKEN")))
            return 0;
        std::fprintf(stderr, "%s\n", velmora::alreadyRunningMessage);
#ifdef VELMORA_WITH_WINDOWS
        if (windows)
            QMessageBox::information(nullptr, QStringLiteral("Velmora"),
                                     QString::fromUtf8(velmora::alreadyRunningMessage));
#endif
        return 1;
    }

    QSettings defaults(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
    if (options->oscPort || options->oscTargets) {
        velmora::OscSettings osc = velmora::readOscSettings(defaults);
        osc.enabled = true;
        if (options->oscPort)
            osc.port = *options->oscPort;
        if (options->oscTargets)
            osc.targets = *options->oscTargets;
        velmora::writeOscSettings(defaults, osc);
    }
    auto store = makeStore(*options, file, defaults);
    std::unique_ptr<velmora::HeadlessReporter> reporter;
#ifdef VELMORA_WITH_WINDOWS
    velmora::DesktopUrlOpener urlOpener;
    std::unique_ptr<velmora::OperatorWindow> operatorWindow;
    std::unique_ptr<velmora::RunningWindow> runningWindow;
    if (windows) {
        velmora::WindowOptions windowOptions;
        windowOptions.showDisplay = options->showDisplay;
        operatorWindow = velmora::showWindows(*store, defaults, urlOpener, windowOptions);
        if (file) {
            velmora::OperatorWindow* window = operatorWindow.get();
            runningWindow = std::make_unique<velmora::RunningWindow>(
                *file, [window](const QByteArray& token) { window->bringForward(token); });
        }
    }
#endif
    if (!windows)
        reporter = std::make_unique<velmora::HeadlessReporter>(*store);
    int status = app->exec();
#ifdef VELMORA_WITH_WINDOWS
    runningWindow.reset();
    operatorWindow.reset();
#endif
    reporter.reset();
    store.reset(); // stops the server and finishes the pending writes
    return status;
}
