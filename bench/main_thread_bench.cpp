// Whether the main thread, which draws the speaker's countdown, keeps its beat while the operator
// works: a heartbeat timer on the main thread, due every millisecond, records the longest gap between
// two beats while a 48-megapixel photo is set as the logo, a 500-line running order is imported and
// the timer is saved. The goal is a longest gap under 50 ms. Prints one line per step and the whole.
// Usage: main_thread_bench (no arguments; works in a temporary folder and stops by itself).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "engine/command.h"
#include "store/store.h"
#include "tests/store/large_pictures.h"

namespace {

struct Heartbeat {
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    qint64 longest = 0; // nanoseconds, since the last reset

    Heartbeat() {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { beat(); });
        clock.start();
        last = clock.nsecsElapsed();
        timer.start();
    }
    void beat() {
        const qint64 at = clock.nsecsElapsed();
        longest = std::max(longest, at - last);
        last = at;
    }
    // The longest gap so far, counting the one still open, and a fresh start.
    double takeMilliseconds() {
        beat();
        const double ms = double(longest) / 1e6;
        longest = 0;
        return ms;
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray photo = velmora::test::photoJpeg(8064, 6048);
    const QString csv = dir.filePath(QStringLiteral("Running order.csv"));
    {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("Title,Time,Speaker,Notes\n");
        for (int i = 1; i <= 500; ++i)
            file.write(QStringLiteral("Talk number %1,0:%2:00,Speaker %1,Notes for talk %1\n")
                           .arg(i)
                           .arg(5 + i % 40, 2, 10, QChar(u'0'))
                           .toUtf8());
    }
    QSettings defaults(dir.filePath(QStringLiteral("Velmora.conf")), QSettings::IniFormat);
    velmora::Store store(dir.filePath(QStringLiteral("Velmora.json")).toStdString(), defaults, false,
                         velmora::wallClock(), {});
    store.send(velmora::Command::set(600));
    store.send(velmora::Command::start());

    Heartbeat heart;
    double worst = 0;
    auto report = [&](const char* step) {
        const double ms = heart.takeMilliseconds();
        worst = std::max(worst, ms);
        std::printf("%-44s longest gap %8.1f ms\n", step, ms);
    };
    // Each step begins after a quiet 200 ms and ends when its outcome has arrived.
    std::vector<std::function<void(std::function<void()>)>> steps = {
        [&](std::function<void()> done) {
            report("quiet (the heartbeat alone)");
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(&store, &velmora::Store::logoImageChanged, [&, connection, done] {
                QObject::disconnect(*connection);
                report("setting a 48 MP photo (8064 x 6048) as logo");
                done();
            });
            store.setLogo(photo);
        },
        [&](std::function<void()> done) {
            // Read and parsed on the Store's worker; the lines are added on this thread.
            store.importFile(csv, [&, done](bool, const QString& result) {
                report("importing a 500-line running order");
                if (store.state().segments.size() != 500)
                    std::printf("  the import gave %zu lines: %s\n", store.state().segments.size(),
                                qPrintable(result));
                done();
            });
        },
        [&](std::function<void()> done) {
            store.send(velmora::Command::add(60)); // a change, saved on the writer's thread
            QTimer::singleShot(100, [&, done] {
                report("saving the timer");
                done();
            });
        },
    };
    std::size_t next = 0;
    std::function<void()> run = [&] {
        if (next == steps.size()) {
            std::printf("%-44s longest gap %8.1f ms (goal: under 50 ms)\n", "all steps", worst);
            store.flushWrites();
            app.quit();
            return;
        }
        auto& step = steps[next++];
        QTimer::singleShot(200, [&step, &run] { step(run); });
    };
    run();
    return app.exec();
}
