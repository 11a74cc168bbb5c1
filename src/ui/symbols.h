#pragma once
// The small pictures of the operator views: the control panel's buttons, a line's status in the
// running order, the row buttons. Where the desktop's icon theme has a matching icon it is used for
// the control panel's symbols; everything else is drawn here, so every symbol exists on every machine
// and needs no image files.

#include <QColor>
#include <QIcon>

namespace velmora {

enum class Symbol {
    play,            // start
    pause,           // pause
    reset,           // back to the start
    eye,             // the display shows the face
    eyeSlash,        // the display is blacked out
    clockBadge,      // ahead or behind schedule
    warning,         // a problem to read
    circle,          // a line not run yet
    checkmarkCircle, // a line that has been run
    playCircleFill,  // the loaded line
    pencil,          // change
    duplicate,       // duplicate
    trash,           // remove
};

// The symbol; drawn in `colour` when the theme has no icon for it.
QIcon symbolIcon(Symbol symbol, const QColor& colour);

} // namespace velmora
