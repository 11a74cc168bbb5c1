#pragma once
// What the speaker's face shows at one instant, as plain values: every text, every colour, which
// rows are present, the progress and the message's opacity. It is computed afresh for each frame
// from the timer state, the look, whether a logo is there and the instant `now`; it never reads a
// clock. Absent rows are empty optionals and take no room in the layout.

#include <optional>
#include <string_view>

#include <QColor>
#include <QString>

#include "engine/timer_state.h"
#include "store/look.h"

namespace velmora {

// The typeface of the big time; anything but the three named ones is the rounded family.
enum class TimeFont { rounded, standard, mono, serif };
TimeFont timeFont(std::string_view name);

struct FaceText {
    QString text;
    QColor color;

    friend bool operator==(const FaceText&, const FaceText&) = default;
};

struct FaceModel {
    QColor background;
    bool blackout = false; // nothing but the black background is drawn

    std::optional<FaceText> title;
    std::optional<FaceText> speaker;
    FaceText time;
    TimeFont font = TimeFont::rounded;
    Phase phase = Phase::normal;
    QColor phaseColor;
    std::optional<double> progress; // 0 to 1, present in countdowns only

    std::optional<FaceText> message;
    QColor messageBox;
    double messageOpacity = 1;

    std::optional<FaceText> next;
    std::optional<FaceText> schedule;
    std::optional<FaceText> clock;

    bool logo = false;

    friend bool operator==(const FaceModel&, const FaceModel&) = default;
};

FaceModel faceModel(const TimerState& state, const Look& look, bool hasLogo, double now,
                    const Zone* zone = currentZone());

// The message's opacity: full in the odd half seconds of the clock and dim in the even ones.
double flashOpacity(double now);

} // namespace velmora
