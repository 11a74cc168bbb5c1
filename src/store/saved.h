#pragma once
// The one saved file, "Velmora.json": {"state": <timer state>, "look": <look>}, compact, keys in a
// fixed order. Reading is tolerant: each half and each key of the look falls back to its default on
// its own. A file that is not a JSON object at all is moved aside under an ".unreadable-" name, so
// that a damaged file is never silently lost and never stops the program from starting.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/timer_state.h"
#include "store/look.h"

namespace velmora {

struct Saved {
    TimerState state;
    Look look;

    // The bytes of the file; none when something cannot be written (a number that is not finite).
    std::optional<std::string> encode() const;
    // None only when the bytes are not a JSON object.
    static std::optional<Saved> decode(std::string_view bytes);

    friend bool operator==(const Saved&, const Saved&) = default;
};

Look lookFromJson(const nlohmann::json& json);

// Files larger than this are not read into memory. Whatever Velmora writes stays far below it (a
// running order holds at most 500 lines, each from an import file of at most 16 MiB), so a file
// of its own is never refused at the next start.
inline constexpr std::size_t largestStateFile = std::size_t(1) << 30;

// The location of "Velmora.json" in the user's data folder ($XDG_DATA_HOME/Velmora), which is
// created if missing; none when the platform names no such folder.
std::optional<std::string> defaultFile();

// Reads the saved record; never fails. `now` (seconds since 1970) names the copy of a damaged file.
Saved load(const std::string& path, double now);

// The name a damaged file is moved to, e.g. Velmora.unreadable-2025-03-07-091502.json.
std::string unreadableName(const std::string& path, double now);

} // namespace velmora
