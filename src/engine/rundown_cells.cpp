#include "engine/rundown_cells.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

namespace velmora::Rundown {

namespace {

// A marker as compared: lower case, without dots and spaces (ordinary, no-break and narrow no-break).
std::string foldMarker(std::string_view text) {
    icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    folded.toLower(icu::Locale::getRoot());
    icu::UnicodeString kept;
    for (int32_t i = 0; i < folded.length(); ++i) {
        const char16_t unit = folded.charAt(i);
        if (unit != u'.' && unit != u' ' && unit != u'\u00A0' && unit != u'\u202F')
            kept.append(unit);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

// The morning and afternoon markers of every locale ICU knows, folded, each to whether it means the
// afternoon. Markers that mean the morning somewhere and the afternoon elsewhere, and single Latin
// letters (too easily a unit or a note), are left out.
const std::map<std::string, bool>& dayHalfMarkers() {
    static const std::map<std::string, bool> markers = [] {
        std::set<std::string> halves[2];
        int32_t count = 0;
        const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i) {
            for (const char* key : {"AmPmMarkers", "AmPmMarkersAbbr", "AmPmMarkersNarrow"}) {
                UErrorCode status = U_ZERO_ERROR;
                UResourceBundle* bundle = ures_open(nullptr, locales[i].getName(), &status);
                UResourceBundle* calendar = ures_getByKey(bundle, "calendar", nullptr, &status);
                UResourceBundle* gregorian = ures_getByKey(calendar, "gregorian", nullptr, &status);
                UResourceBundle* pair = ures_getByKey(gregorian, key, nullptr, &status);
                if (U_SUCCESS(status) && ures_getSize(pair) == 2) {
                    for (int32_t half = 0; half < 2; ++half) {
                        int32_t length = 0;
                        const UChar* text = ures_getStringByIndex(pair, half, &length, &status);
                        if (U_FAILURE(status))
                            break;
                        std::string utf8;
                        icu::UnicodeString(text, length).toUTF8String(utf8);
                        halves[half].insert(foldMarker(utf8));
                    }
                }
                ures_close(pair);
                ures_close(gregorian);
                ures_close(calendar);
                ures_close(bundle);
            }
        }
        std::map<std::string, bool> table;
        for (int half = 0; half < 2; ++half)
            for (const std::string& marker : halves[half]) {
                const bool singleLetter = marker.size() == 1 && marker[0] >= 'a' && marker[0] <= 'z';
                if (!marker.empty() && !singleLetter && !halves[1 - half].contains(marker))
                    table.emplace(marker, half == 1);
            }
        return table;
    }();
    return markers;
}

// Whether a marker means the afternoon; none when it is no marker.
std::optional<bool> afternoon(std::string_view marker) {
    const std::string folded = foldMarker(marker);
    if (folded == "am" || folded == "pm")
        return folded == "pm";
    const auto& table = dayHalfMarkers();
    const auto found = table.find(folded);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

struct ClockCell {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    bool hasSeconds = false;
    bool hasMeridiem = false; // AM or PM was written; hours are then already 0-23
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One or two digits for hours, then exactly two for minutes and for optional seconds, with an
// optional morning or afternoon marker of any language before or after it (any case, with or without
// dots, with or without a space between).
std::optional<ClockCell> readClockCell(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::string_view before;
    if (!text.empty() && !isDigit(text.front())) {
        std::size_t digit = 0;
        while (digit < text.size() && !isDigit(text[digit]))
            ++digit;
        before = text.substr(0, digit);
        text.remove_prefix(digit);
    }
    std::size_t at = 0;
    auto number = [&](std::size_t least, std::size_t most) -> std::optional<int> {
        std::size_t start = at;
        int value = 0;
        while (at < text.size() && at - start < most && isDigit(text[at]))
            value = value * 10 + (text[at++] - '0');
        if (at - start < least || (at < text.size() && isDigit(text[at])))
            return std::nullopt;
        return value;
    };
    ClockCell cell;
    auto hours = number(1, 2);
    if (!hours || at >= text.size() || text[at++] != ':')
        return std::nullopt;
    auto minutes = number(2, 2);
    if (!minutes)
        return std::nullopt;
    cell.hours = *hours;
    cell.minutes = *minutes;
    if (at < text.size() && text[at] == ':') {
        ++at;
        auto seconds = number(2, 2);
        if (!seconds)
            return std::nullopt;
        cell.seconds = *seconds;
        cell.hasSeconds = true;
    }
    const std::string_view after = text.substr(at);
    const std::string_view marker = before.empty() ? after : before;
    if (!before.empty() && !foldMarker(after).empty())
        return std::nullopt; // a marker on both sides is no time
    if (!foldMarker(marker).empty()) {
        const std::optional<bool> pm = afternoon(marker);
        if (!pm || cell.hours < 1 || cell.hours > 12)
            return std::nullopt;
        cell.hours = cell.hours % 12 + (*pm ? 12 : 0);
        cell.hasMeridiem = true;
    }
    if (cell.hours > 23 || cell.minutes > 59 || cell.seconds > 59)
        return std::nullopt;
    return cell;
}

} // namespace

std::optional<std::string> spreadsheetTimeOfDay(std::string_view cell) {
    auto clock = readClockCell(cell);
    if (!clock || !(clock->hasSeconds || clock->hasMeridiem))
        return std::nullopt;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", clock->hours, clock->minutes);
    return std::string(text);
}

std::optional<std::int64_t> spreadsheetLength(std::string_view cell) {
    auto clock = readClockCell(cell);
    if (!clock || !clock->hasMeridiem)
        return std::nullopt;
    return std::int64_t(clock->hours) * 3600 + clock->minutes * 60 + clock->seconds;
}

} // namespace velmora::Rundown
