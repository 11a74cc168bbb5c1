// The idle tick as the application runs it four times a second (copy the state, tick, phase) and
// encoding the state to JSON, for an empty state and for a large one (200 lines, 500 report entries).
#include <benchmark/benchmark.h>

#include "engine/timer_json.h"
#include "engine/timer_state.h"
#include "large_state.h"

namespace {

using velmora::TimerState;

using velmora::bench::largeState;
using velmora::bench::now;

void idleTick(benchmark::State& bench, const TimerState& live) {
    auto* zone = velmora::currentZone();
    double t = now;
    for (auto _ : bench) {
        TimerState copy = live;
        bool changed = copy.tick(t, zone);
        auto phase = copy.phase(t);
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(phase);
        t += 0.25;
        if (t > now + 30) // stay clear of any planned minute so the tick stays idle
            t = now;
    }
}

void encode(benchmark::State& bench, const TimerState& live) {
    std::size_t bytes = 0;
    for (auto _ : bench) {
        auto text = velmora::encodeState(live);
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    bench.counters["bytes"] = double(bytes);
}

void BM_IdleTick_Empty(benchmark::State& bench) {
    idleTick(bench, TimerState{});
}
void BM_IdleTick_Large(benchmark::State& bench) {
    idleTick(bench, largeState());
}
void BM_Encode_Empty(benchmark::State& bench) {
    encode(bench, TimerState{});
}
void BM_Encode_Large(benchmark::State& bench) {
    encode(bench, largeState());
}

BENCHMARK(BM_IdleTick_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_Large)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
