// Saving after a change, for the large state: what the Store's thread spends in `changed` (encoding
// the whole saved record, queueing the durable write, handing the document on), and the whole way
// until the file is durably replaced (synced file, rename, synced folder), which the disk decides.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "large_state.h"
#include "store/store.h"

namespace {

void changed(benchmark::State& bench, bool untilOnDisk) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("Velmora.conf")), QSettings::IniFormat);
    velmora::Store::Services services;
    services.clock = [] { return velmora::bench::now; };
    services.tickAutomatically = false;
    velmora::Store store(dir.filePath(QStringLiteral("Velmora.json")).toStdString(), settings, false,
                         velmora::bench::now, std::move(services));
    velmora::TimerState state = velmora::bench::largeState();
    for (auto _ : bench) {
        ++state.rev; // a real change, as every accepted command makes
        store.setState(state);
        if (untilOnDisk)
            store.flushWrites();
    }
    store.flushWrites();
}

void BM_Changed_Large(benchmark::State& bench) {
    changed(bench, false);
}
void BM_ChangedUntilOnDisk_Large(benchmark::State& bench) {
    changed(bench, true);
}

BENCHMARK(BM_Changed_Large)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangedUntilOnDisk_Large)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
