/*
 * Turns a timer state, a look and an instant into the plain values of one frame. Blackout is
 * settled first; otherwise the rows are filled from top to bottom, and a row whose condition fails
 * keeps its empty optional. The caller's `now` feeds the phase, the time text, the progress, the
 * schedule and the flash alike, so the parts of one frame agree with each other.
 */
#include "display/face_model.h"

#include <cmath>

#include "display/colour.h"
#include "engine/time_text.h"

namespace velmora {

namespace {

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor phaseColor(Phase phase, const Look& look) {
    switch (phase) {
    case Phase::normal:
        return colorFromHex(look.normalHex);
    case Phase::warn:
        return colorFromHex(look.warnHex);
    case Phase::danger:
        return colorFromHex(look.dangerHex);
    case Phase::over:
        return colorFromHex(look.overHex);
    }
    // Reached only when `phase` holds a number outside the enumerators, which then takes the
    // normal colour.
    return colorFromHex(look.normalHex);
}

} // namespace

TimeFont timeFont(std::string_view name) {
    if (name == "mono")
        return TimeFont::mono;
    if (name == "serif")
        return TimeFont::serif;
    if (name == "default")
        return TimeFont::standard;
    return TimeFont::rounded;
}

double flashOpacity(double now) {
    double halves = std::floor(now * 2);
    // At now = 10.3 there are 20 whole halves, an even count, so 0.15; at 10.5 there are 21, so
    // 1.0.
    return std::fmod(halves, 2.0) != 0 ? 1.0 : 0.15;
}

FaceModel faceModel(const TimerState& state, const Look& look, bool hasLogo, double now, const Zone* zone) {
    FaceModel model;
    model.blackout = state.blackout;
    if (state.blackout) {
        model.background = QColor(0, 0, 0);
        // Leaving the other fields at their defaults makes two blacked-out frames compare equal
        // even while the timer runs on.
        return model;
    }
    model.background = colorFromHex(look.backHex);
    QColor normal = colorFromHex(look.normalHex);

    if (!state.title.empty())
        model.title = FaceText{text(state.title), normal};
    if (!state.speaker.empty())
        model.speaker = FaceText{text(state.speaker), withAlpha(normal, 0.85)};

    model.phase = state.phase(now);
    model.phaseColor = phaseColor(model.phase, look);
    model.time = FaceText{text(state.text(now, zone)), model.phaseColor};
    model.font = timeFont(look.font);
    if (state.mode == TimerMode::down)
        model.progress = std::max(0.0, state.progress(now));

    if (!state.message.empty()) {
        // Without a chosen message colour the words take the face's background colour; with one
        // they are white.
        QColor ink = state.msgColor.empty() ? model.background : QColor(255, 255, 255);
        model.message = FaceText{text(state.message), ink};
        model.messageBox = colorFromHex(look.messageHex(state.msgColor));
        model.messageOpacity = state.flash ? flashOpacity(now) : 1.0;
    }

    QColor bottom = withAlpha(normal, 0.9);
    // A negative index has no following segment, and neither has the last one: with 3 segments,
    // index 2 gives 3 < 3 and the row stays empty.
    if (state.showNext && state.index >= 0 && state.index + 1 < std::int64_t(state.segments.size())) {
        const Segment& next = state.segments[std::size_t(state.index + 1)];
        QString line = QStringLiteral("Next: ") + text(next.title);
        if (!next.speaker.empty())
            line += QStringLiteral(" \u2013 ") + text(next.speaker);
        model.next = FaceText{line, bottom};
    }
    if (state.showSchedule) {
        if (auto schedule = state.scheduleText(now)) {
            QColor color = state.overUnder(now) > 4 ? colorFromHex(look.dangerHex) : normal;
            model.schedule = FaceText{text(*schedule), color};
        }
    }
    if (state.showClock && state.mode != TimerMode::clock)
        model.clock = FaceText{text(TimeText::shortClock(now, zone)), bottom};

    model.logo = hasLogo;
    return model;
}

} // namespace velmora
