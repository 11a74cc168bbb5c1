#include "time_of_day.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <date/tz.h>

namespace velmora {

namespace {

using std::chrono::seconds;
using Sys = date::sys_seconds;
using Local = date::local_seconds;

// Instants this far from 1970 (about 3000 years) are nonsense for a stage timer and are refused
// before they reach calendar arithmetic that could overflow.
constexpr double instantBound = 1e11;

std::optional<long long> wholeNumber(std::string_view piece) {
    std::string_view digits = piece;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    long long value = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc())
        return std::nullopt; // too large to be a number at all
    return negative ? -value : value;
}

} // namespace

std::optional<HourMinute> readTimeOfDay(std::string_view text) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t colon = text.find(':', start);
        std::size_t end = colon == std::string_view::npos ? text.size() : colon;
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty())
            if (auto n = wholeNumber(piece))
                numbers.push_back(*n);
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (numbers.size() != 2 || numbers[0] < 0 || numbers[0] > 23 || numbers[1] < 0 || numbers[1] > 59)
        return std::nullopt;
    return HourMinute{int(numbers[0]), int(numbers[1])};
}

LocalDay::LocalDay(double now, const Zone* zone)
    : m_zone(zone) {
    if (!std::isfinite(now) || std::abs(now) > instantBound) {
        m_zone = nullptr;
        m_dayStart = std::numeric_limits<long long>::min();
        return;
    }
    Sys instant{seconds(static_cast<long long>(std::floor(now)))};
    if (!zone) {
        m_dayStart = date::floor<date::days>(instant).time_since_epoch().count() * 86400LL;
        m_constant = true;
        return;
    }
    date::sys_info info = zone->get_info(instant);
    Local local{instant.time_since_epoch() + info.offset};
    m_dayStart = date::floor<date::days>(local).time_since_epoch().count() * 86400LL;
    // Offset changes are always less than a day apart from the times they affect, so a period
    // that covers a day either side of the two days asked about has no skipped or repeated times.
    long long offset = info.offset.count();
    long long firstUtc = m_dayStart - offset - 86400;
    long long lastUtc = m_dayStart + 2 * 86400 - offset + 86400;
    if (info.begin.time_since_epoch().count() <= firstUtc && info.end.time_since_epoch().count() >= lastUtc) {
        m_constant = true;
        m_fixedOffset = offset;
    }
}

std::optional<double> LocalDay::at(HourMinute time, int dayOffset) const {
    if (m_dayStart == std::numeric_limits<long long>::min())
        return std::nullopt;
    long long local = m_dayStart + dayOffset * 86400LL + time.hour * 3600LL + time.minute * 60LL;
    if (m_constant)
        return double(local - m_fixedOffset);
    try {
        Local target{seconds(local)};
        date::local_info info = m_zone->get_info(target);
        switch (info.result) {
        case date::local_info::unique:
        case date::local_info::ambiguous: // the earlier of the two instants
            return double(local - info.first.offset.count());
        case date::local_info::nonexistent: // the first instant after the gap
            return double(info.second.begin.time_since_epoch().count());
        }
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<double> instantOnDay(HourMinute time, double now, const Zone* zone) {
    return LocalDay(now, zone).at(time);
}

} // namespace velmora
