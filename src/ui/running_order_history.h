#pragma once
// The running order's edit history behind Edit > Undo and Redo: every edit made in this window (add,
// remove, duplicate, change a line, move, import) is kept as the lines before and after it, and is
// undone or redone by line identity (carryOver), so a change that arrived from a browser in between
// stays and an undo never touches the wrong line. Undo and redo change the lines only: no timer
// command runs, the loaded line stays loaded wherever it now stands (and a loaded line that an undo
// brings back is loaded again while no other is), and the timing report is not
// part of the history. Each step goes through the Store's running-order edits, so the line cap holds.

#include <functional>
#include <vector>

#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

#include "engine/timer_state.h"

namespace velmora {

class Store;

class RunningOrderHistory : public QUndoStack {
    Q_OBJECT
public:
    static constexpr int steps = 100;

    explicit RunningOrderHistory(Store& store, QObject* parent = nullptr);

    // Runs `edit`, which changes the running order through the Store, and keeps what it changed
    // under `text` ("Remove 3 lines"). Nothing is kept when the lines did not change.
    void record(const QString& text, const std::function<void()>& edit);
    // Keeps an edit that has already happened (an import, whose lines arrive later): the lines were
    // `before` when it began and are the Store's lines now.
    void recordDone(const QString& text, std::vector<Segment> before);

signals:
    // An undo or redo of the step named `text` could not be carried out, because the lines it would
    // bring back no longer fit in the running order; the step has left the history.
    void refused(const QString& text);

private:
    Store& m_store;
};

} // namespace velmora
