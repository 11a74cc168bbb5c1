#include "engine/rundown_cells.h"

#include <cstdio>

namespace velmora::Rundown {

namespace {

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

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// One or two digits for hours, then exactly two for minutes and for optional seconds, then an
// optional AM or PM (any case, with or without dots, with or without a space before it).
std::optional<ClockCell> readClockCell(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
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
    std::string rest;
    for (; at < text.size(); ++at)
        if (text[at] != ' ' && text[at] != '.')
            rest += lower(text[at]);
    if (rest == "am" || rest == "pm") {
        if (cell.hours < 1 || cell.hours > 12)
            return std::nullopt;
        cell.hours = cell.hours % 12 + (rest == "pm" ? 12 : 0);
        cell.hasMeridiem = true;
    } else if (!rest.empty()) {
        return std::nullopt;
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
