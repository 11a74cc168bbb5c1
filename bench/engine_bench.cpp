// The idle tick as the application runs it four times a second (copy the state, tick, phase) and
// encoding the state to JSON, for an empty state and for a large one (200 lines, 500 report entries).
#include <benchmark/benchmark.h>

#include "engine/timer_json.h"
#include "engine/timer_state.h"

namespace {

using velmora::TimerState;

constexpr double now = 1'750'000'000.25;

TimerState largeState() {
    TimerState s;
    for (int i = 0; i < 200; ++i) {
        velmora::Segment line;
        line.title = "Session " + std::to_string(i) + ": the future of stage management";
        line.speaker = "Speaker Number " + std::to_string(i);
        line.notes = "Lapel mic 3, clicker on the lectern, slides from the shared folder, water ready.";
        line.seconds = 600 + i;
        // Planned starts on every line make the tick read each of them: the most it ever does idle.
        line.startAt = std::to_string(8 + i / 30) + ":" + std::to_string(10 + i % 30);
        if (i < 100)
            line.actual = 600.5 + i;
        s.segments.push_back(line);
    }
    for (int i = 0; i < 500; ++i) {
        velmora::LogEntry entry;
        entry.title = "Session " + std::to_string(i % 200) + ": the future of stage management";
        entry.speaker = "Speaker Number " + std::to_string(i % 200);
        entry.planned = 600;
        entry.actual = 612.75 + i;
        entry.endedAt = now - 10000 + i;
        s.log.push_back(entry);
    }
    s.autoSchedule = true;
    s.autoNext = true;
    s.index = 150;
    s.running = true;
    s.startedAt = now - 100;
    s.message = "Five minutes left";
    s.title = "Session 150: the future of stage management";
    return s;
}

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

void BM_IdleTick_Empty(benchmark::State& bench) { idleTick(bench, TimerState{}); }
void BM_IdleTick_Large(benchmark::State& bench) { idleTick(bench, largeState()); }
void BM_Encode_Empty(benchmark::State& bench) { encode(bench, TimerState{}); }
void BM_Encode_Large(benchmark::State& bench) { encode(bench, largeState()); }

BENCHMARK(BM_IdleTick_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_Large)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
