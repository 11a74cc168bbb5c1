/*
 * Translates commands to and from the JSON object that browsers send. Both directions share one
 * name table indexed by the numeric value of `Op`, so writing is a lookup and reading a linear
 * search. Apart from the check on `from`, numbers pass through without a range check here.
 */
#include "command.h"

#include <array>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "json_writer.h"

namespace velmora {

namespace {

// The names browsers send, in the order of `Op`.
constexpr std::array<std::string_view, std::size_t(Op::unknown)> opNames{
    "start", "pause",    "toggle",   "reset",   "set",       "add",      "mode",
    "until", "blackout", "msgcolor", "showsec", "showclock", "shownext", "showschedule",
    "chime", "schedule", "clearlog", "message", "clear",     "flash",    "title",
    "next",  "prev",     "load",     "auto",    "warn",      "danger",
};

} // namespace

std::string_view toString(Op op) {
    // The comparison keeps `Op::unknown`, which has no entry, from indexing past the end of the
    // table.
    return op < Op::unknown ? opNames[std::size_t(op)] : std::string_view();
}

Op opFromString(std::string_view name) {
    for (std::size_t i = 0; i < opNames.size(); ++i)
        if (opNames[i] == name)
            return Op(i);
    return Op::unknown;
}

std::optional<Command> Command::fromJson(std::string_view json) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next test.
    auto document = nlohmann::json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_object())
        return std::nullopt;
    Command command;
    auto op = document.find("op");
    if (op == document.end() || !op->is_string())
        return std::nullopt;
    command.op = opFromString(op->get_ref<const std::string&>());
    // An explicit null counts as an absent field, here and for the two fields below.
    if (auto value = document.find("value"); value != document.end() && !value->is_null()) {
        if (!value->is_number())
            return std::nullopt;
        command.value = value->get<double>();
    }
    if (auto text = document.find("text"); text != document.end() && !text->is_null()) {
        if (!text->is_string())
            return std::nullopt;
        command.text = text->get_ref<const std::string&>();
    }
    if (auto from = document.find("from"); from != document.end() && !from->is_null()) {
        // A position is a whole number within the bounds of a load: 1.5, "1" or 1e300 name none.
        if (!from->is_number())
            return std::nullopt;
        const double seen = from->get<double>();
        // The bound is tested before the cast because converting a double outside the integer's
        // range is undefined. -1 and 3.0 pass; 100000 does not.
        if (!std::isfinite(seen) || std::trunc(seen) != seen || !(std::abs(seen) < limits::loadPositionBound))
            return std::nullopt;
        command.from = std::int64_t(seen);
    }
    return command;
}

// Absent fields are left out rather than written as null, and fromJson reads both the same way.
std::string Command::toJson() const {
    JsonWriter out(64);
    out.beginObject().key("op").value(toString(op));
    if (value)
        out.key("value").value(*value);
    if (text)
        out.key("text").value(*text);
    if (from)
        out.key("from").value(*from);
    out.endObject();
    return out.take();
}

} // namespace velmora
