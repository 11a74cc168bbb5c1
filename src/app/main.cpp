// Velmora's entry: reads the command line, creates the one Store and runs either the headless mode
// or, where a display exists, the windows.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QSocketNotifier>

#include "headless.h"
#include "platform/canberra_chimes.h"
#include "platform/keep_awake_dbus.h"
#include "store/saved.h"
#include "store/store.h"

namespace {

constexpr const char* usage =
    "Usage: velmora [--headless] [--loopback] [--port N]\n"
    "\n"
    "A stage timer. Browsers on the same network open it at the address it prints.\n"
    "\n"
    "  --headless   run without a window: the timer, its saved state and the server\n"
    "               for browsers only (the default where there is no display)\n"
    "  --loopback   serve browsers on this computer only (127.0.0.1)\n"
    "  --port N     the first port to try for browsers (default 8787; the next 19\n"
    "               are tried when it is taken)\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the program at once, through the event loop, so the Store can finish
// writing what it was asked to write.
void quitOnSignals(QCoreApplication& app) {
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

struct Options {
    bool headless = false;
    bool loopback = false;
    std::uint16_t port = 8787;
};

std::optional<std::uint16_t> portNumber(const char* text) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 65535)
        return std::nullopt;
    return std::uint16_t(value);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Velmora %s\n", VELMORA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--headless") == 0)
            options.headless = true;
        else if (std::strcmp(argv[i], "--loopback") == 0)
            options.loopback = true;
        else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc && portNumber(argv[i + 1]))
            options.port = *portNumber(argv[++i]);
        else {
            std::fprintf(stderr, "velmora: unknown option %s\n\n%s", argv[i], usage);
            return 2;
        }
    }

    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    // Until the windows exist every start is headless.
    QCoreApplication app(argc, argv);
    quitOnSignals(app);

    QSettings defaults(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
    velmora::Store::Services services;
    services.keepAwake = velmora::makeKeepAwake();
    services.chimes = velmora::makeChimes();
    services.loopbackOnly = options.loopback;
    services.basePort = options.port;
    auto store = std::make_unique<velmora::Store>(velmora::defaultFile(), defaults, true,
                                                  velmora::wallClock(), std::move(services));
    velmora::HeadlessReporter reporter(*store);
    int status = app.exec();
    store.reset(); // stops the server and finishes the pending writes
    return status;
}
