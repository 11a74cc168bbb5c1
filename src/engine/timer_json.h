#pragma once
// The JSON form of the timer state: one object with the 25 field names as keys, all always written.
// It is the saved file's "state" and what browsers are served, so key names and types are binding.
// Reading is tolerant key by key (bad or missing values take their defaults); only a value that is
// not an object fails. Report entries are read strictly: one bad entry empties the whole report.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "json_writer.h"
#include "timer_state.h"

namespace velmora {

void writeJson(JsonWriter& out, const Segment& segment);
void writeJson(JsonWriter& out, const LogEntry& entry);
void writeJson(JsonWriter& out, const TimerState& state);

// The encoded state; none when it holds a number that is not finite.
std::optional<std::string> encodeState(const TimerState& state);

std::optional<TimerState> timerStateFromJson(const nlohmann::json& json);
Segment segmentFromJson(const nlohmann::json& json); // json must be an object
std::optional<LogEntry> logEntryFromJson(const nlohmann::json& json);

// Tolerant field readers shared with other records read from JSON objects.
namespace jsonread {
bool readString(const nlohmann::json& object, const char* key, std::string& into);
bool readDouble(const nlohmann::json& object, const char* key, double& into);
bool readInt(const nlohmann::json& object, const char* key, std::int64_t& into);
bool readBool(const nlohmann::json& object, const char* key, bool& into);
} // namespace jsonread

} // namespace velmora
