/*
 * Turns the timer state and the look into one JSON text and back, and finds, reads and if need be
 * sets aside the file that holds it. encode() and decode() have to agree on the key names, because
 * a key that the reader does not find just leaves a default in place. load() ties the steps
 * together: it reads the bytes, decodes them, and renames a file it cannot use before it returns
 * defaults.
 */
#include "store/saved.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <date/tz.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QStandardPaths>

#include "engine/timer_json.h"
#include "store/atomic_file.h"

namespace velmora {

Look lookFromJson(const nlohmann::json& json) {
    Look look;
    if (!json.is_object())
        return look;
    jsonread::readString(json, "normalHex", look.normalHex);
    jsonread::readString(json, "warnHex", look.warnHex);
    jsonread::readString(json, "dangerHex", look.dangerHex);
    jsonread::readString(json, "overHex", look.overHex);
    jsonread::readString(json, "backHex", look.backHex);
    if (auto it = json.find("quick"); it != json.end() && it->is_array()) {
        std::vector<std::string> quick;
        // The list is taken whole or not at all: ["Wrap up", 5] keeps all the default messages,
        // not a list of one.
        bool allText = true;
        for (const auto& item : *it) {
            if (!item.is_string()) {
                allText = false;
                break;
            }
            quick.push_back(item.get<std::string>());
        }
        if (allText)
            look.quick = std::move(quick); // an empty list is a valid choice
    }
    jsonread::readInt(json, "logoRev", look.logoRev);
    jsonread::readString(json, "font", look.font);
    return look;
}

std::optional<std::string> Saved::encode() const {
    JsonWriter out(2048 + 256 * (state.segments.size() + state.log.size()));
    out.beginObject().key("state");
    writeJson(out, state);
    out.key("look").beginObject();
    out.key("normalHex").value(look.normalHex);
    out.key("warnHex").value(look.warnHex);
    out.key("dangerHex").value(look.dangerHex);
    out.key("overHex").value(look.overHex);
    out.key("backHex").value(look.backHex);
    out.key("quick").beginArray();
    for (const auto& message : look.quick)
        out.value(message);
    out.endArray();
    out.key("logoRev").value(look.logoRev);
    out.key("font").value(look.font);
    out.endObject().endObject();
    // No partial text is handed out; Store::changed() then skips the save, so the file keeps its
    // last good contents.
    if (!out.ok())
        return std::nullopt;
    return out.take();
}

std::optional<Saved> Saved::decode(std::string_view bytes) {
    // Without exceptions a syntax error yields a discarded value, which is not an object, so the
    // one check below covers broken text and arrays alike.
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    Saved saved;
    // A state that cannot be read stays at its default, and the look is still read after it.
    if (auto it = json.find("state"); it != json.end())
        if (auto state = timerStateFromJson(*it))
            saved.state = std::move(*state);
    if (auto it = json.find("look"); it != json.end())
        saved.look = lookFromJson(*it);
    return saved;
}

std::optional<std::string> defaultFile() {
    // This location is shared by all programs, so the program's own folder is added by hand.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    QString folder = base + QStringLiteral("/Velmora");
    QDir().mkpath(folder);
    return (folder + QStringLiteral("/Velmora.json")).toStdString();
}

std::string unreadableName(const std::string& path, double now) {
    using namespace std::chrono;
    // The folder part keeps its slash, so the pieces join again as they are; a bare file name
    // gives an empty folder.
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // Only the last extension goes: "a.b.json" gives "a.b". A name whose only dot comes first,
    // such as ".json", is kept whole.
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);

    std::string stamp = "0000-00-00-000000";
    // Other times keep the zero stamp. The bound, about the year 5138 going forward, keeps the
    // cast to whole seconds in range.
    if (std::isfinite(now) && std::abs(now) < 1e11) {
        sys_seconds instant{seconds(static_cast<long long>(std::floor(now)))};
        const Zone* zone = currentZone();
        // Stays 0 when there is no zone or its lookup throws, so the stamp is then in UTC.
        long long offset = 0;
        try {
            if (zone)
                offset = zone->get_info(instant).offset.count();
        } catch (...) {
        }
        // Shifted to local time before it is split into day and time. With an offset of 3600,
        // 1741335302 becomes 1741338902: day 20154 and 33302 seconds, or 2025-03-07-091502.
        auto local = instant + seconds(offset);
        auto day = floor<days>(local);
        // The day count passes between the two libraries as a plain duration, which works because
        // both count from 1970.
        date::year_month_day ymd{date::sys_days{day.time_since_epoch()}};
        date::hh_mm_ss<seconds> time{local - day};
        char buffer[128];
        std::snprintf(
            buffer, sizeof buffer, "%04d-%02u-%02u-%02lld%02lld%02lld", int(ymd.year()),
            unsigned(ymd.month()), unsigned(ymd.day()), static_cast<long long>(time.hours().count()),
            static_cast<long long>(time.minutes().count()), static_cast<long long>(time.seconds().count()));
        stamp = buffer;
    }
    return folder + stem + ".unreadable-" + stamp + ".json";
}

Saved load(const std::string& path, double now) {
    ReadResult read = readWholeFile(path, largestStateFile);
    if (!read.bytes) {
        // A file that exists but cannot be opened (its permissions) or is far too large to be ours
        // is moved aside like a damaged one, so the first save never overwrites it with defaults.
        if (read.failure != ReadFailure::missing)
            renameNoReplace(path, unreadableName(path, now));
        return Saved{};
    }
    // Any JSON object is accepted, so "{}" gives defaults and stays where it is, while an array or
    // cut-off text is moved aside.
    if (auto saved = Saved::decode(*read.bytes))
        return std::move(*saved);
    renameNoReplace(path, unreadableName(path, now)); // a failure leaves it for the next save
    return Saved{};
}

} // namespace velmora
