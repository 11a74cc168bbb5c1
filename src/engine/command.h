#pragma once
// One change to the timer, as sent by the operator's controls and by remote browsers: an operation
// name with an optional number and an optional text. The JSON form is {"op":..,"value":..,"text":..};
// reading it is strict (a wrong type anywhere makes the whole command unreadable).

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct Command {
    std::string op;
    std::optional<double> value;
    std::optional<std::string> text;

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
