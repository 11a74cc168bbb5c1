/*
 * Works out in one pass, from the timer state alone, what may be pressed and what each row says;
 * fields no rule sets keep their defaults, so an empty running order leaves both step buttons
 * disabled.
 */
#include "ui/control_panel_model.h"

namespace velmora {

ControlPanelModel controlPanelModel(const TimerState& state) {
    ControlPanelModel m;
    m.startPauseEnabled = state.mode == TimerMode::down || state.mode == TimerMode::up;
    m.startPauseText = state.running ? QStringLiteral("Pause") : QStringLiteral("Start");
    m.blackoutText = state.blackout ? QStringLiteral("Show") : QStringLiteral("Blackout");
    m.lengthShown = state.mode == TimerMode::down;
    m.untilShown = state.mode == TimerMode::until;
    m.clearEnabled = !state.message.empty();
    for (int i = 0; i < int(std::size(msgColors)); ++i)
        if (state.msgColor == msgColors[i].key)
            m.colourChoice = i;

    // Signed, so that an index of -1 compares properly: with 3 lines, -1 enables only Next, 1
    // enables both and 2 only Previous.
    const auto count = std::int64_t(state.segments.size());
    m.orderShown = count > 0;
    if (count > 0) {
        m.previousEnabled = state.index >= 1;
        m.nextEnabled = state.index + 1 < count;
        // The title goes in last, so a "%1" inside it is not taken for a placeholder.
        m.position = state.index < 0 ? QStringLiteral("Not started")
                                     : QStringLiteral("%1 of %2: %3")
                                           .arg(state.index + 1)
                                           .arg(count)
                                           .arg(QString::fromStdString(state.title));
        if (state.hasLoadedLine())
            m.notes = QString::fromStdString(state.segments[std::size_t(state.index)].notes);
    }
    return m;
}

} // namespace velmora
