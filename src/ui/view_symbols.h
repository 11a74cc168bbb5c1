#pragma once
// The small pictures of the views (status of a line, row buttons), drawn here so they look the same
// on every desktop and need no icon theme or image files.

#include <QColor>
#include <QIcon>

namespace velmora {

enum class Symbol {
    circle,          // a line not run yet
    checkmarkCircle, // a line that has been run
    playCircleFill,  // the loaded line
    pencil,          // change
    duplicate,       // duplicate
    trash,           // remove
};

QIcon symbolIcon(Symbol symbol, const QColor& color);

} // namespace velmora
