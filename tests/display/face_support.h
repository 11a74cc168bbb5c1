#pragma once
// Builders shared by the display tests: timer states at a fixed instant and the bundled font.

#include <string>

#include "display/face_layout.h"
#include "engine/timer_state.h"
#include "support/qt_printing.h"

namespace velmora::test {

inline constexpr double instant = 1'000'000;

inline FaceFonts bundledFonts() {
    return FaceFonts::single(QStringLiteral("Comfortaa"));
}

// A countdown of `duration` seconds, running, with `left` seconds to go at `instant`.
inline TimerState countdown(double duration, double left) {
    TimerState state;
    state.mode = TimerMode::down;
    state.duration = duration;
    state.running = true;
    state.startedAt = instant - (duration - left);
    return state;
}

inline Segment line(std::string title, std::int64_t seconds, std::string speaker = {}) {
    Segment segment;
    segment.title = std::move(title);
    segment.seconds = seconds;
    segment.speaker = std::move(speaker);
    return segment;
}

} // namespace velmora::test
