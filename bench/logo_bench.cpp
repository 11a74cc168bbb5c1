// Turning a phone's 48-megapixel JPEG photo (8064 x 6048, made here) into the logo: the time of
// Store::smallPNG and the peak memory the process reached while doing it, above what it held
// before (peak_MB). The peak is reset before each run, so it is the decode's own.
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QCoreApplication>

#include "store/store.h"
#include "tests/store/large_pictures.h"

namespace {

// The resident set now and at its peak since the last reset, in megabytes (from /proc).
double statusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

void resetPeak() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_SmallPNG_48MegapixelJpeg(benchmark::State& bench) {
    const QByteArray photo = velmora::test::photoJpeg(8064, 6048);
    double peak = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        resetPeak();
        const double before = statusMegabytes("VmRSS");
        bench.ResumeTiming();
        auto png = velmora::Store::smallPNG(photo, 800);
        benchmark::DoNotOptimize(png);
        bench.PauseTiming();
        if (!png)
            bench.SkipWithError("the photo was refused");
        peak = std::max(peak, statusMegabytes("VmHWM") - before);
        bench.ResumeTiming();
    }
    bench.counters["peak_MB"] = peak;
    bench.counters["photo_MB"] = double(photo.size()) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_SmallPNG_48MegapixelJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // image format plugins
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
