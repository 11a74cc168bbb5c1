#include "ui/running_order_history.h"

#include "store/store.h"

namespace velmora {

namespace {

// One edit of the lines, kept as the lines before and after it. A step that can no longer be carried
// out (the lines it would bring back do not fit any more) leaves the history, and the history says so.
class LinesEdit final : public QUndoCommand {
public:
    LinesEdit(RunningOrderHistory& history, Store& store, std::vector<Segment> before,
              std::vector<Segment> after, const QString& text)
        : QUndoCommand(text)
        , m_history(history)
        , m_store(store)
        , m_before(std::move(before))
        , m_after(std::move(after)) {}

    void undo() override { carry(m_after, m_before); }
    void redo() override {
        // The edit itself already happened when the step was recorded.
        if (m_done) {
            m_done = false;
            return;
        }
        carry(m_before, m_after);
    }

private:
    void carry(const std::vector<Segment>& from, const std::vector<Segment>& to) {
        if (m_store.carryLines(from, to) == Store::Edit::full) {
            setObsolete(true);
            emit m_history.refused(text());
        }
    }

    RunningOrderHistory& m_history;
    Store& m_store;
    std::vector<Segment> m_before;
    std::vector<Segment> m_after;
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
    edit();
    std::vector<Segment> after = m_store.state().segments.items();
    if (before == after)
        return;
    push(new LinesEdit(*this, m_store, std::move(before), std::move(after), text));
}

void RunningOrderHistory::recordDone(const QString& text, std::vector<Segment> before) {
    std::vector<Segment> after = m_store.state().segments.items();
    if (before == after)
        return;
    push(new LinesEdit(*this, m_store, std::move(before), std::move(after), text));
}

} // namespace velmora
