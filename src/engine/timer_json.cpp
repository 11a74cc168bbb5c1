/*
 * Turns the timer state into JSON text and back. Writing goes through the writeJson overloads,
 * which feed one JsonWriter, and encodeState hands out the text only if the writer is still good
 * at the end. Reading starts from a default state and lets the jsonread helpers overwrite one
 * field at a time, so a failed read simply leaves the default standing. Segments and log entries
 * are first gathered in local vectors and assigned only once the whole array has passed. The
 * loaded index is checked last, because its valid range depends on the segments that were read.
 */
#include "timer_json.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace velmora {

namespace jsonread {

namespace {

// The pointer refers into `object`, so it is good only while that value lives unchanged. In a
// value that is not an object, find gives end(), so the result is null there too.
const nlohmann::json* field(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

// Like the other readers here, returns false and leaves `into` untouched when the key is missing
// or has another type. Callers that ignore the result rely on this to keep their defaults.
bool readString(const nlohmann::json& object, const char* key, std::string& into) {
    auto* v = field(object, key);
    if (!v || !v->is_string())
        return false;
    into = v->get_ref<const std::string&>();
    return true;
}

bool readDouble(const nlohmann::json& object, const char* key, double& into) {
    auto* v = field(object, key);
    // Integers pass this test as well, so 600 and 600.0 both read as 600, while the string "600"
    // is refused.
    if (!v || !v->is_number())
        return false;
    double number = v->get<double>();
    // A number too large for a double reads as infinity; such a value could never be saved again.
    if (!std::isfinite(number))
        return false;
    into = number;
    return true;
}

bool readInt(const nlohmann::json& object, const char* key, std::int64_t& into) {
    auto* v = field(object, key);
    if (!v)
        return false;
    // The library counts unsigned values as integers too, so they must be excluded here to reach
    // the range check below. Its parser stores 5 as unsigned and -5 as signed, so only the
    // negative one takes this branch.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        into = v->get<std::int64_t>();
        return true;
    }
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        // 9223372036854775807 is the largest value accepted; one more would turn negative in the
        // cast.
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        into = std::int64_t(u);
        return true;
    }
    if (v->is_number_float()) {
        // A floating-point number counts only when it holds an exact integer value.
        double d = v->get<double>();
        // 5.0 gives 5, while 5.5 fails because trunc makes it 5. The bounds lie just inside the
        // 64-bit range of about 9.223e18, since casting a double beyond that range is undefined.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2e18 || d > 9.2e18)
            return false;
        into = std::int64_t(d);
        return true;
    }
    return false;
}

bool readBool(const nlohmann::json& object, const char* key, bool& into) {
    auto* v = field(object, key);
    if (!v || !v->is_boolean())
        return false;
    into = v->get<bool>();
    return true;
}

} // namespace jsonread

using namespace jsonread;

void writeJson(JsonWriter& out, const Segment& segment) {
    std::string id;
    id.reserve(36);
    segment.id.appendText(id);
    out.beginObject();
    out.key("id").value(id);
    out.key("title").value(segment.title);
    out.key("seconds").value(segment.seconds);
    out.key("speaker").value(segment.speaker);
    out.key("notes").value(segment.notes);
    out.key("startAt").value(segment.startAt);
    // The key is left out when the line has no actual time, and reading back then leaves the
    // optional empty.
    if (segment.actual)
        out.key("actual").value(*segment.actual);
    out.endObject();
}

void writeJson(JsonWriter& out, const LogEntry& entry) {
    std::string id;
    id.reserve(36);
    entry.id.appendText(id);
    out.beginObject();
    out.key("id").value(id);
    out.key("title").value(entry.title);
    out.key("speaker").value(entry.speaker);
    out.key("planned").value(entry.planned);
    out.key("actual").value(entry.actual);
    out.key("endedAt").value(entry.endedAt);
    out.endObject();
}

// Each key must match the one timerStateFromJson looks up. A key changed on one side only raises
// no error: the field would just come back as its default.
void writeJson(JsonWriter& out, const TimerState& s) {
    out.beginObject();
    out.key("mode").value(toString(s.mode));
    out.key("duration").value(s.duration);
    out.key("running").value(s.running);
    out.key("startedAt").value(s.startedAt);
    out.key("banked").value(s.banked);
    out.key("warnAt").value(s.warnAt);
    out.key("dangerAt").value(s.dangerAt);
    out.key("title").value(s.title);
    out.key("message").value(s.message);
    out.key("flash").value(s.flash);
    out.key("segments").beginArray();
    // Array order is part of the data, because `index` refers to a segment by its position.
    for (const auto& segment : s.segments)
        writeJson(out, segment);
    out.endArray();
    out.key("index").value(s.index);
    out.key("autoNext").value(s.autoNext);
    out.key("rev").value(s.rev);
    out.key("blackout").value(s.blackout);
    out.key("msgColor").value(s.msgColor);
    out.key("targetAt").value(s.targetAt);
    out.key("showSeconds").value(s.showSeconds);
    out.key("showClock").value(s.showClock);
    out.key("showNext").value(s.showNext);
    out.key("showSchedule").value(s.showSchedule);
    out.key("chime").value(s.chime);
    out.key("autoSchedule").value(s.autoSchedule);
    out.key("speaker").value(s.speaker);
    out.key("log").beginArray();
    for (const auto& entry : s.log)
        writeJson(out, entry);
    out.endArray();
    out.endObject();
}

std::optional<std::string> encodeState(const TimerState& state) {
    // The size passed in grows with the rows: 10 segments and 20 report entries give 1024 + 256 *
    // 30 = 8704.
    JsonWriter out(1024 + 256 * (state.segments.size() + state.log.size()));
    writeJson(out, state);
    // One check after the last write covers the whole state, so text from a failed write is never
    // returned.
    if (!out.ok())
        return std::nullopt;
    return out.take();
}

// A missing or unreadable id keeps the random one the Segment was constructed with, so the line
// still has an identity, though a different one on each read.
Segment segmentFromJson(const nlohmann::json& json) {
    Segment segment;
    std::string id;
    if (readString(json, "id", id))
        if (auto parsed = Uuid::parse(id))
            segment.id = *parsed;
    readString(json, "title", segment.title);
    readInt(json, "seconds", segment.seconds);
    readString(json, "speaker", segment.speaker);
    readString(json, "notes", segment.notes);
    readString(json, "startAt", segment.startAt);
    // The optional is set only after a successful read, so a missing or null "actual" stays "none"
    // instead of becoming 0.
    double actual = 0;
    if (readDouble(json, "actual", actual))
        segment.actual = actual;
    return segment;
}

std::optional<LogEntry> logEntryFromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    LogEntry entry;
    std::string id;
    // Unlike a segment, an entry without a readable id is refused rather than left with its random
    // one.
    if (!readString(json, "id", id))
        return std::nullopt;
    auto parsed = Uuid::parse(id);
    if (!parsed)
        return std::nullopt;
    entry.id = *parsed;
    // The chain stops at the first field that fails; the half-filled entry is local and is dropped
    // with it.
    if (!readString(json, "title", entry.title) || !readString(json, "speaker", entry.speaker) ||
        !readDouble(json, "planned", entry.planned) || !readDouble(json, "actual", entry.actual) ||
        !readDouble(json, "endedAt", entry.endedAt))
        return std::nullopt;
    return entry;
}

std::optional<TimerState> timerStateFromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    TimerState s;
    std::string mode;
    // An unknown mode name is treated like a missing one and leaves the default, TimerMode::down.
    if (readString(json, "mode", mode))
        if (auto parsed = timerModeFromString(mode))
            s.mode = *parsed;
    readDouble(json, "duration", s.duration);
    readBool(json, "running", s.running);
    readDouble(json, "startedAt", s.startedAt);
    readDouble(json, "banked", s.banked);
    readDouble(json, "warnAt", s.warnAt);
    readDouble(json, "dangerAt", s.dangerAt);
    readString(json, "title", s.title);
    readString(json, "message", s.message);
    readBool(json, "flash", s.flash);
    // The list is taken whole or not at all: a single element that is not an object leaves
    // `segments` empty. Skipping just that element would move later lines to other positions than
    // `index` was saved for.
    if (auto it = json.find("segments"); it != json.end() && it->is_array()) {
        bool allObjects = true;
        for (const auto& element : *it)
            allObjects = allObjects && element.is_object();
        if (allObjects) {
            std::vector<Segment> lines;
            lines.reserve(it->size());
            for (const auto& element : *it)
                lines.push_back(segmentFromJson(element));
            s.segments = std::move(lines);
        }
    }
    readInt(json, "index", s.index);
    readBool(json, "autoNext", s.autoNext);
    readInt(json, "rev", s.rev);
    readBool(json, "blackout", s.blackout);
    readString(json, "msgColor", s.msgColor);
    readDouble(json, "targetAt", s.targetAt);
    readBool(json, "showSeconds", s.showSeconds);
    readBool(json, "showClock", s.showClock);
    readBool(json, "showNext", s.showNext);
    readBool(json, "showSchedule", s.showSchedule);
    readBool(json, "chime", s.chime);
    readBool(json, "autoSchedule", s.autoSchedule);
    readString(json, "speaker", s.speaker);
    if (auto it = json.find("log"); it != json.end() && it->is_array()) {
        std::vector<LogEntry> log;
        log.reserve(it->size());
        bool complete = true;
        for (const auto& element : *it) {
            auto entry = logEntryFromJson(element);
            if (!entry) {
                complete = false;
                break;
            }
            log.push_back(std::move(*entry));
        }
        // Trimming cuts from the front, where the oldest entries are: with a limit of 500, a list
        // of 520 loses its first 20.
        if (complete) {
            // Keep the newest entries only, as the report never holds more.
            if (log.size() > limits::longestLog)
                log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() - limits::longestLog));
            s.log = std::move(log);
        }
    }
    // Must come after the segments are read. With three segments, 0 to 2 are kept and 3 or -7
    // becomes -1; with none, every index becomes -1.
    if (s.index < 0 || s.index >= std::int64_t(s.segments.size()))
        s.index = -1;
    return s;
}

} // namespace velmora
