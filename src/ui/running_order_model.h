#pragma once
// The running order as a table over the Store, one row per line, keyed by the line's id. When the
// Store publishes a new state the model tells its views the smallest change that explains it:
// changed cells, inserted or removed rows, or a new order of the same lines (persistent indexes
// follow their line) - a reset only when nothing smaller fits. Drags carry line ids, never row
// numbers, so a line moved or removed remotely during a drag cannot make the drop move another line.

#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QMetaObject>

#include "engine/timer_state.h"

namespace velmora {

class Store;

class RunningOrderHistory;

class RunningOrderModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { statusColumn, titleColumn, lengthColumn, actionsColumn, columnCount_ };
    enum Role {
        idRole = Qt::UserRole + 1, // the line's id as text
        captionRole,               // speaker and planned start, "" for none (title column)
        differenceRole,            // "+0:05" / "−0:10", "" until the line has run (length column)
        differenceColorRole,       // red when more than 4 seconds over, else green
        loadedRole,                // true for the line in the timer
    };

    static constexpr const char* mimeType = "application/x-velmora-line-ids";

    explicit RunningOrderModel(Store& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Moves the dragged lines, found by id where they are now, to the gap before `row` (or before
    // `parent`'s row, or to the end) and stores the state.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Moves by drag are kept there for undo and redo.
    void setHistory(RunningOrderHistory* history);

    // The row of the line with `id`, -1 when it is gone.
    int rowOf(const Uuid& id) const;
    const Segment& line(int row) const { return m_lines[std::size_t(row)]; }

    // "+0:05" / "−0:10" for a line planned `planned` seconds that took `actual`; over is true when
    // it took more than 4 seconds too long.
    static QString difference(double actual, double planned, bool* over = nullptr);
    static QColor differenceColor(bool over);

private:
    void refresh();
    void moveRows(const std::vector<Segment>& next);
    void record(const QString& text, const std::function<void()>& edit);

    Store& m_store;
    std::vector<Segment> m_lines;
    std::int64_t m_index = -1;
    RunningOrderHistory* m_history = nullptr;
};

} // namespace velmora
