#pragma once
// A Store without a file or a server, on a clock moved by hand, and a shown, active window to put a
// view in, so keys and focus behave as they do for the operator.

#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include "store/store.h"

namespace velmora::test {

// 2025-06-15 12:00:00 UTC, a Sunday.
constexpr double noon = 1'749'988'800;

class StoreHarness {
public:
    explicit StoreHarness(bool serve = false, std::uint16_t basePort = 8787)
        : settings(dir.filePath(QStringLiteral("Velmora.conf")), QSettings::IniFormat) {
        Store::Services services;
        services.clock = [this] { return time; };
        services.tickAutomatically = false;
        services.loopbackOnly = true;
        services.basePort = basePort;
        store = std::make_unique<Store>(std::nullopt, settings, serve, time, std::move(services));
    }

    // Changes the live state the way another part of the program would.
    void edit(const std::function<void(TimerState&)>& change) {
        TimerState state = store->state();
        change(state);
        store->setState(state);
    }

    QTemporaryDir dir;
    QSettings settings;
    double time = noon;
    std::unique_ptr<Store> store;
};

// A top-level window holding one view, shown and made the active window.
class Window {
public:
    explicit Window(QWidget* view) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        window.resize(440, 900);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        [[maybe_unused]] bool active = QTest::qWaitForWindowActive(&window);
        QApplication::processEvents();
    }
    QWidget window;
};

inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace velmora::test
