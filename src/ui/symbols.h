#pragma once
// The small symbol images of the operator views, by the names the views use ("play.fill", "eye",
// ...). The desktop's icon theme provides them where it has a matching icon; otherwise they are
// drawn here, so every symbol exists on every machine.

#include <QColor>
#include <QIcon>
#include <QString>

namespace velmora {

// The symbol drawn in `colour` when the theme has none; an empty icon for an unknown name.
QIcon symbol(const QString& name, const QColor& colour);

} // namespace velmora
