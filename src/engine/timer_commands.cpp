// The meaning of every command: its guard (a failed guard changes nothing, not even rev) and its
// effect (an accepted command always increases rev by one). Each operation is one small function
// returning whether it was accepted; `effectOf` maps every `Op` to its function, and the compiler
// checks that the map leaves none out.
#include "timer_state.h"

#include <algorithm>
#include <cmath>

#include "characters.h"

namespace velmora {

namespace {

using ZoneArg = const Zone*;
using Effect = bool (*)(TimerState&, const Command&, double now, ZoneArg);

// On when a value is given and not zero; a value that is not a number counts as not zero.
bool flag(const Command& command) {
    return command.value && *command.value != 0;
}

bool within(const std::optional<double>& value, double low, double high) {
    return value && *value >= low && *value <= high; // false for NaN
}

// The empty name is accepted, so a msgColor command without text clears the colour.
bool isMessageColour(std::string_view name) {
    return name.empty() || name == "red" || name == "yellow" || name == "green" || name == "blue";
}

// The view points into the command's own string and must not outlive the command.
std::string_view textOf(const Command& command) {
    return command.text ? std::string_view(*command.text) : std::string_view();
}

// The clock.

void startClock(TimerState& s, double now) {
    // Starting a running clock must leave startedAt alone: the stretch since then is not in banked
    // yet and would be lost.
    if (!s.running) {
        s.running = true;
        s.startedAt = now;
    }
}

void pauseClock(TimerState& s, double now) {
    if (s.running) {
        double run = now - s.startedAt;
        // Moves the running stretch into banked, so used() reads the same before and after the
        // pause. With 10 banked, a start at 100 and a pause at 130, banked becomes 40. A clock set
        // back adds nothing, as in used().
        s.banked += run > 0 ? run : 0;
        s.running = false;
    }
}

bool start(TimerState& s, const Command&, double now, ZoneArg) {
    startClock(s, now);
    return true;
}

bool pause(TimerState& s, const Command&, double now, ZoneArg) {
    pauseClock(s, now);
    return true;
}

bool toggle(TimerState& s, const Command&, double now, ZoneArg) {
    if (s.running)
        pauseClock(s, now);
    else
        startClock(s, now);
    return true;
}

// The length, mode and loaded line stay, and the line is not finished, so the time used so far
// goes into no report entry. startedAt can keep its old value because it counts only while
// running.
bool reset(TimerState& s, const Command&, double, ZoneArg) {
    s.running = false;
    s.banked = 0;
    return true;
}

// Lengths and thresholds.

bool set(TimerState& s, const Command& command, double, ZoneArg) {
    if (s.mode != TimerMode::down || !within(command.value, 0, limits::longestLength))
        return false;
    s.duration = *command.value;
    s.index = -1; // the loaded line is let go without being finished
    s.running = false;
    s.banked = 0;
    return true;
}

bool add(TimerState& s, const Command& command, double, ZoneArg) {
    // The finite check matters because a NaN would pass through the clamp and stay in duration.
    if (s.mode != TimerMode::down || !command.value || !std::isfinite(*command.value))
        return false;
    // A negative value shortens the length, stopping at zero: 300 with -400 added gives 0. Time
    // already used is untouched and a running clock keeps running.
    s.duration = std::clamp(s.duration + *command.value, 0.0, limits::longestLength);
    return true;
}

bool warn(TimerState& s, const Command& command, double, ZoneArg) {
    // A missing or out-of-range value leaves the threshold as it was, but the command still counts
    // as accepted and rev rises.
    if (within(command.value, 0, limits::longestLength))
        s.warnAt = *command.value;
    return true;
}

bool danger(TimerState& s, const Command& command, double, ZoneArg) {
    if (within(command.value, 0, limits::longestLength))
        s.dangerAt = *command.value;
    return true;
}

// Modes.

bool mode(TimerState& s, const Command& command, double now, ZoneArg zone) {
    auto next = command.text ? timerModeFromString(*command.text) : std::nullopt;
    if (!next)
        return false;
    // Choosing the current mode again keeps the loaded line and logs nothing, though the clock is
    // still reset below. On a real change finishCurrent must come first, since it reads mode,
    // index, running and banked, which are all overwritten afterwards.
    if (*next != s.mode) {
        s.finishCurrent(now);
        s.index = -1;
    }
    // A target still ahead is kept. The negated comparison also replaces a target that is NaN.
    if (*next == TimerMode::until && !(s.targetAt > now))
        s.targetAt = TimerState::nextTime(limits::fallbackTargetTime, now, zone)
                         .value_or(now + limits::fallbackTargetDistance);
    s.mode = *next;
    s.running = false;
    s.banked = 0;
    return true;
}

bool until(TimerState& s, const Command& command, double now, ZoneArg zone) {
    std::optional<double> target;
    // Text has priority, and value is tried when the text gives no time. At 10:00 the text 9:30
    // means tomorrow, since nextTime looks for an instant after now.
    if (command.text)
        target = TimerState::nextTime(*command.text, now, zone);
    if (!target && command.value && std::isfinite(*command.value) && *command.value > now &&
        *command.value < now + limits::untilHorizon)
        target = command.value;
    // The state is first changed below this point, so a refused command leaves the line and clock
    // as they were.
    if (!target)
        return false;
    s.targetAt = *target;
    s.finishCurrent(now); // judged while the old mode still holds
    s.index = -1;
    s.mode = TimerMode::until;
    s.running = false;
    s.banked = 0;
    return true;
}

// Switches set by the flag rule.

template <bool TimerState::*field>
bool setFlag(TimerState& s, const Command& command, double, ZoneArg) {
    // The field is a template argument, so each switch becomes a function of its own with the
    // plain Effect signature that effectOf can return.
    s.*field = flag(command);
    return true;
}

bool showSeconds(TimerState& s, const Command& command, double, ZoneArg) {
    s.showSeconds = !command.value || *command.value != 0; // unlike the flag rule, absent means on
    return true;
}

// Texts.

bool msgColor(TimerState& s, const Command& command, double, ZoneArg) {
    if (!isMessageColour(textOf(command)))
        return false;
    s.msgColor = textOf(command);
    return true;
}

bool message(TimerState& s, const Command& command, double, ZoneArg) {
    s.message = firstCharacters(textOf(command), limits::longestMessage);
    return true;
}

bool clearMessage(TimerState& s, const Command&, double, ZoneArg) {
    s.message.clear();
    return true;
}

bool title(TimerState& s, const Command& command, double, ZoneArg) {
    // Changes the shown title alone. The segment keeps its own, and that is the one finishCurrent
    // writes to the report.
    s.title = firstCharacters(textOf(command), limits::longestTitle);
    return true;
}

// The running order.

bool loadAt(TimerState& s, std::int64_t position, double now) {
    // A position outside the list loads nothing but is still accepted, so Next on the last line
    // raises rev and leaves the line and clock alone. A successful load finishes the current line
    // first and leaves the clock stopped.
    if (position >= 0 && position < std::int64_t(s.segments.size()))
        s.load(position, now);
    return true;
}

// A step pressed from another position than the loaded one was meant for a line already left.
bool seenHere(const TimerState& s, const Command& command) {
    // A command without a from position passes.
    return !command.from || *command.from == s.index;
}

bool next(TimerState& s, const Command& command, double now, ZoneArg) {
    return seenHere(s, command) && loadAt(s, s.index + 1, now);
}

bool previous(TimerState& s, const Command& command, double now, ZoneArg) {
    return seenHere(s, command) && loadAt(s, s.index - 1, now);
}

bool load(TimerState& s, const Command& command, double now, ZoneArg) {
    if (command.value && std::isfinite(*command.value) &&
        std::abs(*command.value) < limits::loadPositionBound)
        s.load(std::int64_t(std::trunc(*command.value)), now);
    return true;
}

bool clearLog(TimerState& s, const Command&, double, ZoneArg) {
    s.log.clear();
    // Skips edit() for an empty list, which would otherwise allocate a buffer for nothing.
    if (!s.segments.empty())
        for (auto& segment : s.segments.edit())
            segment.actual.reset();
    return true;
}

bool reject(TimerState&, const Command&, double, ZoneArg) {
    return false;
}

Effect effectOf(Op op) {
    switch (op) {
    case Op::start:
        return start;
    case Op::pause:
        return pause;
    case Op::toggle:
        return toggle;
    case Op::reset:
        return reset;
    case Op::set:
        return set;
    case Op::add:
        return add;
    case Op::mode:
        return mode;
    case Op::until:
        return until;
    case Op::blackout:
        return setFlag<&TimerState::blackout>;
    case Op::msgColor:
        return msgColor;
    case Op::showSeconds:
        return showSeconds;
    case Op::showClock:
        return setFlag<&TimerState::showClock>;
    case Op::showNext:
        return setFlag<&TimerState::showNext>;
    case Op::showSchedule:
        return setFlag<&TimerState::showSchedule>;
    case Op::chime:
        return setFlag<&TimerState::chime>;
    case Op::autoSchedule:
        return setFlag<&TimerState::autoSchedule>;
    case Op::clearLog:
        return clearLog;
    case Op::message:
        return message;
    case Op::clearMessage:
        return clearMessage;
    case Op::flash:
        return setFlag<&TimerState::flash>;
    case Op::title:
        return title;
    case Op::next:
        return next;
    case Op::previous:
        return previous;
    case Op::load:
        return load;
    case Op::autoNext:
        return setFlag<&TimerState::autoNext>;
    case Op::warn:
        return warn;
    case Op::danger:
        return danger;
    // Leaves the switch for reject, as does a value outside the enumeration, so such a command
    // changes nothing.
    case Op::unknown:
        break;
    }
    return reject;
}

} // namespace

// The effects and the load and finishCurrent they call leave rev alone, so a command that finishes
// one line and loads another still raises it by exactly one. A new effect should keep to that and
// report acceptance through its return value.
void TimerState::apply(const Command& command, double now, const Zone* zone) {
    if (effectOf(command.op)(*this, command, now, zone))
        ++rev;
}

} // namespace velmora
