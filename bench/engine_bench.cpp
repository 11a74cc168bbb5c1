// The idle tick as the application runs it four times a second (copy the state, tick, phase) and
// encoding the state to JSON, for an empty state and for a large one (200 lines, 500 report entries).
// For an ordinary show (24 lines with notes, a report of the 12 finished), the program's JSON writer
// against building the same document as an nlohmann::ordered_json and dumping it.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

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

std::string idText(const velmora::Uuid& id) {
    std::string text;
    id.appendText(text);
    return text;
}

// The state document as nlohmann::ordered_json, key for key as encodeState writes it.
nlohmann::ordered_json orderedJson(const TimerState& s) {
    nlohmann::ordered_json out;
    out["mode"] = std::string(velmora::toString(s.mode));
    out["duration"] = s.duration;
    out["running"] = s.running;
    out["startedAt"] = s.startedAt;
    out["banked"] = s.banked;
    out["warnAt"] = s.warnAt;
    out["dangerAt"] = s.dangerAt;
    out["title"] = s.title;
    out["message"] = s.message;
    out["flash"] = s.flash;
    auto& segments = out["segments"] = nlohmann::ordered_json::array();
    for (const auto& line : s.segments) {
        nlohmann::ordered_json item;
        item["id"] = idText(line.id);
        item["title"] = line.title;
        item["seconds"] = line.seconds;
        item["speaker"] = line.speaker;
        item["notes"] = line.notes;
        item["startAt"] = line.startAt;
        if (line.actual)
            item["actual"] = *line.actual;
        segments.push_back(std::move(item));
    }
    out["index"] = s.index;
    out["autoNext"] = s.autoNext;
    out["rev"] = s.rev;
    out["blackout"] = s.blackout;
    out["msgColor"] = s.msgColor;
    out["targetAt"] = s.targetAt;
    out["showSeconds"] = s.showSeconds;
    out["showClock"] = s.showClock;
    out["showNext"] = s.showNext;
    out["showSchedule"] = s.showSchedule;
    out["chime"] = s.chime;
    out["autoSchedule"] = s.autoSchedule;
    out["speaker"] = s.speaker;
    auto& log = out["log"] = nlohmann::ordered_json::array();
    for (const auto& entry : s.log) {
        nlohmann::ordered_json item;
        item["id"] = idText(entry.id);
        item["title"] = entry.title;
        item["speaker"] = entry.speaker;
        item["planned"] = entry.planned;
        item["actual"] = entry.actual;
        item["endedAt"] = entry.endedAt;
        log.push_back(std::move(item));
    }
    return out;
}

std::string dumpOrdered(const TimerState& s) {
    // Replacing bytes that are not UTF-8, as the writer does, instead of throwing.
    return orderedJson(s).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void BM_Encode_Show_JsonWriter(benchmark::State& bench) {
    const TimerState show = velmora::bench::showState();
    encode(bench, show);
}

void BM_Encode_Show_OrderedJson(benchmark::State& bench) {
    const TimerState show = velmora::bench::showState();
    if (dumpOrdered(show) != velmora::encodeState(show)) {
        bench.SkipWithError("the two documents differ");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : bench) {
        auto text = dumpOrdered(show);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    bench.counters["bytes"] = double(bytes);
}

BENCHMARK(BM_IdleTick_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTick_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_Empty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_Show_JsonWriter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode_Show_OrderedJson)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
