#pragma once
// One change to the timer, as sent by the operator's controls and by remote browsers: an operation
// with an optional number and an optional text. C++ callers build commands with the named
// constructors, so a misspelt operation does not compile; browsers send the JSON form
// {"op":..,"value":..,"text":..,"from":..}, whose operation names live in one table beside `Op`. Reading the
// JSON form is strict (a wrong type anywhere makes the whole command unreadable); a well-formed
// command whose name matches no operation reads as `Op::unknown`, which `apply` rejects.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

enum class TimerMode { down, up, clock, until };

std::string_view toString(TimerMode mode);
std::optional<TimerMode> timerModeFromString(std::string_view text);

// Every operation, with its name in the JSON form in the comment.
enum class Op : std::uint8_t {
    start,        // "start"
    pause,        // "pause"
    toggle,       // "toggle"
    reset,        // "reset"
    set,          // "set"
    add,          // "add"
    mode,         // "mode"
    until,        // "until"
    blackout,     // "blackout"
    msgColor,     // "msgcolor"
    showSeconds,  // "showsec"
    showClock,    // "showclock"
    showNext,     // "shownext"
    showSchedule, // "showschedule"
    chime,        // "chime"
    autoSchedule, // "schedule"
    clearLog,     // "clearlog"
    message,      // "message"
    clearMessage, // "clear"
    flash,        // "flash"
    title,        // "title"
    next,         // "next"
    previous,     // "prev"
    load,         // "load"
    autoNext,     // "auto"
    warn,         // "warn"
    danger,       // "danger"
    unknown,      // a name that matches no operation; never applied
};

// The name browsers use for `op` ("" for `Op::unknown`), and the operation a name stands for
// (exact, case-sensitive; `Op::unknown` when none).
std::string_view toString(Op op);
Op opFromString(std::string_view name);

struct Command {
    Op op = Op::unknown;
    std::optional<double> value;
    std::optional<std::string> text;
    // For `next` and `prev`: the position the presser saw loaded (-1 for none). A step pressed on a
    // view that another press has since moved on from changes nothing, so two presses for the same
    // change of speaker never skip a line. Without it a step moves from wherever the timer is.
    std::optional<std::int64_t> from;

    Command() = default;
    explicit Command(Op op_, std::optional<double> value_ = std::nullopt,
                     std::optional<std::string> text_ = std::nullopt)
        : op(op_)
        , value(value_)
        , text(std::move(text_)) {}

    static Command start() { return Command(Op::start); }
    static Command pause() { return Command(Op::pause); }
    static Command toggle() { return Command(Op::toggle); }
    static Command reset() { return Command(Op::reset); }
    static Command set(double seconds) { return Command(Op::set, seconds); }
    static Command add(double seconds) { return Command(Op::add, seconds); }
    static Command mode(TimerMode next) { return Command(Op::mode, {}, std::string(toString(next))); }
    // Counts down to the next occurrence of a time of day such as "9:30".
    static Command untilTime(std::string timeOfDay) { return Command(Op::until, {}, std::move(timeOfDay)); }
    // Counts down to an instant in seconds since 1970 (at most seven days ahead).
    static Command untilInstant(double at) { return Command(Op::until, at); }
    static Command blackout(bool on) { return Command(Op::blackout, on ? 1.0 : 0.0); }
    // "", "red", "yellow", "green" or "blue".
    static Command messageColour(std::string name) { return Command(Op::msgColor, {}, std::move(name)); }
    static Command showSeconds(bool on) { return Command(Op::showSeconds, on ? 1.0 : 0.0); }
    static Command showClock(bool on) { return Command(Op::showClock, on ? 1.0 : 0.0); }
    static Command showNext(bool on) { return Command(Op::showNext, on ? 1.0 : 0.0); }
    static Command showSchedule(bool on) { return Command(Op::showSchedule, on ? 1.0 : 0.0); }
    static Command chime(bool on) { return Command(Op::chime, on ? 1.0 : 0.0); }
    static Command autoSchedule(bool on) { return Command(Op::autoSchedule, on ? 1.0 : 0.0); }
    static Command clearLog() { return Command(Op::clearLog); }
    static Command message(std::string words) { return Command(Op::message, {}, std::move(words)); }
    static Command clearMessage() { return Command(Op::clearMessage); }
    static Command flash(bool on) { return Command(Op::flash, on ? 1.0 : 0.0); }
    static Command title(std::string name) { return Command(Op::title, {}, std::move(name)); }
    static Command next(std::optional<std::int64_t> seen = std::nullopt) { return step(Op::next, seen); }
    static Command previous(std::optional<std::int64_t> seen = std::nullopt) {
        return step(Op::previous, seen);
    }
    static Command load(std::int64_t position) { return Command(Op::load, double(position)); }
    static Command autoNext(bool on) { return Command(Op::autoNext, on ? 1.0 : 0.0); }
    static Command warnAt(double seconds) { return Command(Op::warn, seconds); }
    static Command dangerAt(double seconds) { return Command(Op::danger, seconds); }

    static Command step(Op op, std::optional<std::int64_t> seen) {
        Command command(op);
        command.from = seen;
        return command;
    }

    static std::optional<Command> fromJson(std::string_view json);
    std::string toJson() const;

    friend bool operator==(const Command&, const Command&) = default;
};

// Limits the operations enforce, in seconds unless stated.
namespace limits {
inline constexpr double longestLength = 360000; // 100 hours
inline constexpr double untilHorizon = 604800;  // 7 days, exclusive
inline constexpr double fallbackTargetDistance = 3600;
inline constexpr const char* fallbackTargetTime = "12:00";
inline constexpr double loadPositionBound = 100000; // absolute value below this
inline constexpr std::size_t longestMessage = 200;  // characters
inline constexpr std::size_t longestTitle = 120;    // characters
inline constexpr std::size_t longestLog = 500;      // entries
// Lines in the running order: every browser polls the whole state twice a second, so it stays small.
inline constexpr std::size_t longestRunningOrder = 500;
} // namespace limits

} // namespace velmora
