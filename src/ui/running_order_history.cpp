#include "ui/running_order_history.h"

#include <algorithm>
#include <optional>

#include "engine/line_changes.h"
#include "store/store.h"

namespace velmora {

namespace {

class LinesEdit final : public QUndoCommand {
public:
    LinesEdit(Store& store, std::vector<Segment> before, std::vector<Segment> after, const QString& text)
        : QUndoCommand(text)
        , m_store(store)
        , m_before(std::move(before))
        , m_after(std::move(after)) {}

    void undo() override { RunningOrderHistory::carry(m_store, m_after, m_before); }
    void redo() override {
        // The edit itself already happened when the step was recorded.
        if (m_done) {
            m_done = false;
            return;
        }
        RunningOrderHistory::carry(m_store, m_before, m_after);
    }

private:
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
    push(new LinesEdit(m_store, std::move(before), std::move(after), text));
}

void RunningOrderHistory::recordDone(const QString& text, std::vector<Segment> before) {
    std::vector<Segment> after = m_store.state().segments.items();
    if (before == after)
        return;
    push(new LinesEdit(m_store, std::move(before), std::move(after), text));
}

void RunningOrderHistory::carry(Store& store, const std::vector<Segment>& from,
                                const std::vector<Segment>& to) {
    TimerState next = store.state();
    std::optional<Segment> loaded;
    if (next.hasLoadedLine())
        loaded = next.segments[std::size_t(next.index)];
    std::vector<Segment> lines = carryOver(next.segments.items(), from, to);
    if (lines == next.segments.items())
        return;
    next.segments = std::move(lines);
    if (loaded) {
        const auto& items = next.segments.items();
        auto found = std::find_if(items.begin(), items.end(),
                                  [&](const Segment& line) { return line.id == loaded->id; });
        if (found == items.end()) {
            // As when the loaded line is removed: the clock keeps going, tied to no line.
            next.index = -1;
            next.title.clear();
            next.speaker.clear();
        } else {
            // The timer shows the loaded line's title and speaker as they now are; its length waits
            // until the line is loaded again, as after an edit.
            next.index = std::int64_t(found - items.begin());
            if (found->title != loaded->title)
                next.title = found->title;
            if (found->speaker != loaded->speaker)
                next.speaker = found->speaker;
        }
    }
    store.setState(std::move(next));
}

} // namespace velmora
