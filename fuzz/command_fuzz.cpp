// Commands as browsers send them, one JSON text per line, applied in turn to a timer with a running
// order. A command reads back from its own JSON form; each one either changes nothing or raises
// `rev` by exactly one; the state keeps its invariants and can always be saved.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <date/tz.h>
#include <nlohmann/json.hpp>

#include "engine/command.h"
#include "engine/timer_json.h"
#include "engine/timer_state.h"

using namespace velmora;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

TimerState startingState() {
    TimerState state;
    const char* titles[] = {"Welcome", "Keynote", "Break", "Panel"};
    std::int64_t lengths[] = {300, 1800, 900, 2400};
    for (int i = 0; i < 4; ++i) {
        Segment segment;
        segment.title = titles[i];
        segment.seconds = lengths[i];
        segment.startAt = i == 2 ? "10:30" : "";
        state.segments.push_back(segment);
    }
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Zone berlin(date::locate_zone("Europe/Berlin"));
    static const Zone* zone = &berlin;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    TimerState state = startingState();
    double now = 1741338902.0; // a Friday morning in March
    std::size_t start = 0;
    for (int count = 0; start <= input.size() && count < 64; ++count) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;

        const std::optional<Command> command = Command::fromJson(line);
        if (!command)
            continue;
        require(Command::fromJson(command->toJson()) == command);

        const TimerState before = state;
        state.apply(*command, now, zone);
        require(state == before || state.rev == before.rev + 1);
        require(state.index == -1 || state.hasLoadedLine());
        require(state.log.size() <= limits::longestLog);
        const auto encoded = encodeState(state);
        require(encoded.has_value());
        require(std::optional<TimerState>(state) == timerStateFromJson(nlohmann::json::parse(*encoded)));

        now += 7.25;
        state.tick(now, zone);
        require(state.index == -1 || state.hasLoadedLine());
        (void)state.text(now, zone);
        (void)state.scheduleText(now);
    }
    return 0;
}
