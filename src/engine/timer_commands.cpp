// The meaning of every command: its guard (a failed guard changes nothing, not even rev) and its
// effect (an accepted command always increases rev by one).
#include "timer_state.h"

#include <algorithm>
#include <cmath>

#include "characters.h"

namespace velmora {

namespace {

// On when a value is given and not zero; a value that is not a number counts as not zero.
bool flag(const Command& command) {
    return command.value && *command.value != 0;
}

bool within(const std::optional<double>& value, double low, double high) {
    return value && *value >= low && *value <= high; // false for NaN
}

bool isMessageColour(std::string_view name) {
    return name.empty() || name == "red" || name == "yellow" || name == "green" || name == "blue";
}

} // namespace

void TimerState::apply(const Command& command, double now, const Zone* zone) {
    const std::string& op = command.op;
    const std::string noText;
    const std::string& text = command.text ? *command.text : noText;

    if (op == "start") {
        if (!running) {
            running = true;
            startedAt = now;
        }
    } else if (op == "pause" || op == "toggle") {
        if (running) {
            double run = now - startedAt;
            banked += run > 0 ? run : 0;
            running = false;
        } else if (op == "toggle") {
            running = true;
            startedAt = now;
        }
    } else if (op == "reset") {
        running = false;
        banked = 0;
    } else if (op == "set") {
        if (mode != TimerMode::down || !within(command.value, 0, limits::longestLength))
            return;
        duration = *command.value;
        index = -1; // the loaded line is let go without being finished
        running = false;
        banked = 0;
    } else if (op == "add") {
        if (mode != TimerMode::down || !command.value || !std::isfinite(*command.value))
            return;
        duration = std::clamp(duration + *command.value, 0.0, limits::longestLength);
    } else if (op == "mode") {
        auto next = command.text ? timerModeFromString(*command.text) : std::nullopt;
        if (!next)
            return;
        if (*next != mode) {
            finishCurrent(now);
            index = -1;
        }
        if (*next == TimerMode::until && !(targetAt > now))
            targetAt = nextTime(limits::fallbackTargetTime, now, zone)
                           .value_or(now + limits::fallbackTargetDistance);
        mode = *next;
        running = false;
        banked = 0;
    } else if (op == "until") {
        std::optional<double> target;
        if (command.text)
            target = nextTime(*command.text, now, zone);
        if (!target && command.value && std::isfinite(*command.value) && *command.value > now &&
            *command.value < now + limits::untilHorizon)
            target = command.value;
        if (!target)
            return;
        targetAt = *target;
        finishCurrent(now); // judged while the old mode still holds
        index = -1;
        mode = TimerMode::until;
        running = false;
        banked = 0;
    } else if (op == "blackout") {
        blackout = flag(command);
    } else if (op == "msgcolor") {
        if (!isMessageColour(text))
            return;
        msgColor = text;
    } else if (op == "showsec") {
        showSeconds = !command.value || *command.value != 0; // unlike the flag rule, absent means on
    } else if (op == "showclock") {
        showClock = flag(command);
    } else if (op == "shownext") {
        showNext = flag(command);
    } else if (op == "showschedule") {
        showSchedule = flag(command);
    } else if (op == "chime") {
        chime = flag(command);
    } else if (op == "schedule") {
        autoSchedule = flag(command);
    } else if (op == "clearlog") {
        log.clear();
        if (!segments.empty())
            for (auto& segment : segments.edit())
                segment.actual.reset();
    } else if (op == "message") {
        message = firstCharacters(text, limits::longestMessage);
    } else if (op == "clear") {
        message.clear();
    } else if (op == "flash") {
        flash = flag(command);
    } else if (op == "title") {
        title = firstCharacters(text, limits::longestTitle);
    } else if (op == "next") {
        if (index + 1 >= 0 && index + 1 < std::int64_t(segments.size()))
            load(index + 1, now);
    } else if (op == "prev") {
        if (index - 1 >= 0 && index - 1 < std::int64_t(segments.size()))
            load(index - 1, now);
    } else if (op == "load") {
        if (command.value && std::isfinite(*command.value) &&
            std::abs(*command.value) < limits::loadPositionBound)
            load(std::int64_t(std::trunc(*command.value)), now);
    } else if (op == "auto") {
        autoNext = flag(command);
    } else if (op == "warn") {
        if (within(command.value, 0, limits::longestLength))
            warnAt = *command.value;
    } else if (op == "danger") {
        if (within(command.value, 0, limits::longestLength))
            dangerAt = *command.value;
    } else {
        return;
    }
    ++rev;
}

} // namespace velmora
