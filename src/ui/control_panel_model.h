#pragma once
// What the Control tab shows for a timer state, worked out without widgets: which buttons may be
// pressed, their texts, which rows are shown, the message colour that is picked and the running
// order's position line. The panel paints exactly this, so these rules are tested on their own.

#include <cstdint>
#include <iterator>

#include <QString>

#include "engine/timer_state.h"

namespace velmora {

struct ColourChoice {
    const char* key;
    const char16_t* label;
};

// The message colours the operator picks from, in the order of their buttons.
inline constexpr ColourChoice msgColors[] = {
    {"", u"Plain"}, {"red", u"Red"}, {"yellow", u"Yellow"}, {"green", u"Green"}, {"blue", u"Blue"},
};

struct ControlPanelModel {
    // Start/Pause works in the modes that run (count down and count up); until and the clock have
    // nothing to start.
    bool startPauseEnabled = false;
    QString startPauseText;    // "Pause" while running, "Start" otherwise
    QString blackoutText;      // "Show" while blacked out, "Blackout" otherwise
    bool lengthShown = false;  // the length row belongs to count down
    bool untilShown = false;   // the time-of-day row belongs to until
    bool clearEnabled = false; // there is a message to clear
    int colourChoice = -1;     // index into msgColors; -1 for a colour name none of them has
    bool orderShown = false;   // the running-order row, when there are lines
    bool previousEnabled = false;
    bool nextEnabled = false;
    QString position; // "Not started", or "2 of 5: Title"
    QString notes;    // the loaded line's notes, empty when there are none
};

ControlPanelModel controlPanelModel(const TimerState& state);

} // namespace velmora
