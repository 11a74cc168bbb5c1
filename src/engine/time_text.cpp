/*
 * Turns lengths and instants into the strings a user reads. Doubles are clamped and rounded to
 * whole seconds first, and the length formats then lay out those integers. Clock texts go through
 * one shared pair of ICU formatters, built at the first request from the locale named in the
 * environment and used under a mutex. TimerState::text sits on top and picks a format from the
 * mode and showSeconds.
 */
#include "time_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <date/tz.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "timer_state.h"

namespace velmora::TimeText {

namespace {

// Beyond any time a timer can show, and far inside the range of a 64-bit integer.
constexpr double secondsBound = 1e15;

std::int64_t wholeSeconds(double seconds, double (*round)(double)) {
    // Tested before the clamp, because a clamp lets NaN through and converting NaN to an integer
    // is undefined.
    if (std::isnan(seconds))
        return 0;
    // Clamping before the conversion gives infinities a defined result too: plus infinity becomes
    // 1e15.
    return std::int64_t(round(std::clamp(seconds, -secondsBound, secondsBound)));
}

struct ClockFormats {
    std::mutex lock; // ICU formatters keep working state and are not safe to share unguarded
    std::unique_ptr<icu::DateFormat> shortStyle;
    std::unique_ptr<icu::DateFormat> mediumStyle;
};

// The environment is read during the first call, so a later change of locale variables has no
// effect on clock texts.
ClockFormats& clockFormats() {
    static ClockFormats formats;
    static std::once_flag once;
    std::call_once(once, [] {
        ClockFormats& made = formats;
        icu::Locale locale = icu::Locale::createCanonical(localeName().c_str());
        auto build = [&](icu::DateFormat::EStyle style) {
            std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(style, locale));
            // Wall-clock time is computed with the system's zone data and handed over as if it were
            // GMT, so ICU's own (older) zone data never decides an offset.
            if (format)
                format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
            return format;
        };
        made.shortStyle = build(icu::DateFormat::kShort);
        made.mediumStyle = build(icu::DateFormat::kMedium);
    });
    return formats;
}

// Gives an empty string for an instant that is not finite or lies beyond 1e11 seconds, and when
// ICU could not build the formatter.
std::string formatClock(double instant, const Zone* zone, bool withSeconds) {
    if (!std::isfinite(instant) || std::abs(instant) > 1e11)
        return {};
    double offset = 0;
    if (zone) {
        // If the zone lookup throws, the offset stays 0 and the text shows UTC.
        try {
            date::sys_seconds at{std::chrono::seconds(std::int64_t(std::floor(instant)))};
            offset = double(zone->get_info(at).offset.count());
        } catch (...) {
        }
    }
    ClockFormats& formats = clockFormats();
    std::lock_guard guard(formats.lock);
    icu::DateFormat* format = withSeconds ? formats.mediumStyle.get() : formats.shortStyle.get();
    if (!format)
        return {};
    icu::UnicodeString text;
    // ICU counts in milliseconds. With an offset of 3600, instant 0 is handed over as 3600000 and
    // reads as one o'clock.
    format->format(UDate((instant + offset) * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::int64_t floorSeconds(double seconds) {
    return wholeSeconds(seconds, std::floor);
}
std::int64_t ceilSeconds(double seconds) {
    return wholeSeconds(seconds, std::ceil);
}

std::string split(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    char buffer[64];
    // 245 gives 4:05 and 3599 gives 59:59; from 3600 on the hours appear, so 3723 gives 1:02:03.
    if (seconds < 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    return buffer;
}

std::string countdown(double seconds) {
    // Never 0:00 while time is left: a part of a second still shows as a whole one.
    if (seconds > 0)
        return split(ceilSeconds(seconds));
    // Time over is rounded down, so exactly 0 shows +0:00 and +0:01 appears one full second later.
    return "+" + split(floorSeconds(-seconds));
}

std::string minutes(double seconds, bool roundUp) {
    double v = seconds >= 0 ? seconds : 0; // negative or not a number
    // 61 seconds give 2 min when rounding up and 1 min when rounding down.
    std::int64_t m = roundUp ? ceilSeconds(v / 60) : floorSeconds(v / 60);
    char buffer[64];
    if (m < 60)
        std::snprintf(buffer, sizeof buffer, "%lld min", static_cast<long long>(m));
    else
        std::snprintf(buffer, sizeof buffer, "%lld h %02lld", static_cast<long long>(m / 60),
                      static_cast<long long>(m % 60));
    return buffer;
}

std::string shortClock(double instant, const Zone* zone) {
    return formatClock(instant, zone, false);
}
std::string mediumClock(double instant, const Zone* zone) {
    return formatClock(instant, zone, true);
}

std::string localeName() {
    // ICU's own default ignores LC_TIME; follow the POSIX precedence instead.
    std::string name;
    // An empty variable counts as unset, and the search moves on to the next one.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    // Cuts the encoding and modifier: de_DE.UTF-8 becomes de_DE, and C.UTF-8 becomes C, which the
    // next test catches.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return "en_US_POSIX";
    return name;
}

} // namespace velmora::TimeText

namespace velmora {

std::string TimerState::text(double now, const Zone* zone) const {
    using namespace TimeText;
    switch (mode) {
    case TimerMode::down:
    case TimerMode::until: {
        double r = remaining(now);
        if (showSeconds)
            return countdown(r);
        // Time left rounds up and time over rounds down, so 30 seconds left read 1 min and 30
        // seconds over read +0 min.
        return r > 0 ? minutes(r, true) : "+" + minutes(-r, false);
    }
    case TimerMode::up:
        return showSeconds ? split(floorSeconds(used(now))) : minutes(used(now), false);
    case TimerMode::clock:
        return showSeconds ? mediumClock(now, zone) : shortClock(now, zone);
    }
    return {};
}

} // namespace velmora
