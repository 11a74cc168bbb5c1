#include "ui/running_order_history.h"

#include <optional>

#include "store/store.h"

namespace velmora {

namespace {

std::optional<Uuid> loadedLine(const TimerState& state) {
    if (!state.hasLoadedLine())
        return std::nullopt;
    return state.segments[std::size_t(state.index)].id;
}

// One edit of the lines, kept as the lines before and after it. A step that can no longer be carried
// out (the lines it would bring back do not fit any more) leaves the history, and the history says so.
class LinesEdit final : public QUndoCommand {
public:
    LinesEdit(RunningOrderHistory& history, Store& store, std::vector<Segment> before,
              std::optional<Uuid> loadedBefore, const QString& text)
        : QUndoCommand(text)
        , m_history(history)
        , m_store(store)
        , m_before(std::move(before))
        , m_after(store.state().segments.items())
        , m_loadedBefore(std::move(loadedBefore))
        , m_loadedAfter(loadedLine(store.state())) {}

    void undo() override { carry(m_after, m_before, m_loadedBefore); }
    void redo() override {
        // The edit itself already happened when the step was recorded.
        if (m_done) {
            m_done = false;
            return;
        }
        carry(m_before, m_after, m_loadedAfter);
    }

private:
    void carry(const std::vector<Segment>& from, const std::vector<Segment>& to,
               const std::optional<Uuid>& loaded) {
        if (m_store.carryLines(from, to, loaded) == Store::Edit::full) {
            setObsolete(true);
            emit m_history.refused(text());
        }
    }

    RunningOrderHistory& m_history;
    Store& m_store;
    std::vector<Segment> m_before;
    std::vector<Segment> m_after;
    // The line the timer counted for on either side of the edit, loaded again by an undo or redo
    // that brings it back while no line is loaded.
    std::optional<Uuid> m_loadedBefore;
    std::optional<Uuid> m_loadedAfter;
    bool m_done = true;
};

} // namespace

RunningOrderHistory::RunningOrderHistory(Store& store, QObject* parent)
    : QUndoStack(parent)
    , m_store(store) {
    setUndoLimit(steps);
}

void RunningOrderHistory::record(const QString& text, const std::function<void()>& edit) {
    std::vector<Segment> before = m_store.state().segments.items();
    std::optional<Uuid> loaded = loadedLine(m_store.state());
    edit();
    if (before == m_store.state().segments.items())
        return;
    push(new LinesEdit(*this, m_store, std::move(before), std::move(loaded), text));
}

void RunningOrderHistory::recordDone(const QString& text, std::vector<Segment> before) {
    if (before == m_store.state().segments.items())
        return;
    // An import adds lines and loads none: what is loaded now was loaded before it.
    push(new LinesEdit(*this, m_store, std::move(before), loadedLine(m_store.state()), text));
}

} // namespace velmora
