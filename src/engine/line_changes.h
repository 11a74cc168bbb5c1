#pragma once
// Carrying one change of the running order over to a running order that has changed since: the
// change is known as the lines before and after it, and is applied to the current lines by each
// line's identity, never by its row. So an undo (after -> before) removes exactly the lines the edit
// added, puts back exactly the lines it removed (after the line that came before them), restores
// only the fields it changed where nobody has changed them since, and puts the lines it moved back
// in their old order, while lines added, changed or removed elsewhere in between stay as they are.

#include <vector>

#include "engine/timer_state.h"

namespace velmora {

std::vector<Segment> carryOver(const std::vector<Segment>& current, const std::vector<Segment>& from,
                               const std::vector<Segment>& to);

} // namespace velmora
