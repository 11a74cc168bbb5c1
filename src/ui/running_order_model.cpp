/*
 * Keeps its own copy of the Store's lines and loaded row, so that a new state can be compared with
 * what the views were last told. Edits never touch the copy directly: a drop changes the Store,
 * through the history when there is one, and the Store's stateChanged signal leads to refresh.
 * That first brings the rows into the new order by line id, then compares contents row by row, so
 * the second step relies on the first.
 */
#include "ui/running_order_model.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QMimeData>

#include "engine/time_text.h"
#include "store/store.h"
#include "ui/running_order_history.h"
#include "ui/view_kit.h"

namespace velmora {

namespace {

// Sorting the id texts puts equal ones side by side, so one pass over neighbours finds a repeat.
// Only ids count; two lines with the same contents but different ids are no repeat.
bool hasRepeatedIds(const std::vector<Segment>& lines) {
    std::vector<std::string> ids;
    ids.reserve(lines.size());
    for (const Segment& line : lines)
        ids.push_back(line.id.text());
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// Whether every id of `part`, in order, appears in `whole` (ids are unique in both).
bool isSubsequence(const std::vector<Segment>& part, const std::vector<Segment>& whole) {
    // i counts the lines of part found so far. With part a, c and whole a, b, c it reaches 2,
    // which is a match; with whole c, a it stops at 1. An empty part always matches.
    std::size_t i = 0;
    for (std::size_t j = 0; j < whole.size() && i < part.size(); ++j)
        if (whole[j].id == part[i].id)
            ++i;
    return i == part.size();
}

bool sameIdsInAnyOrder(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    if (a.size() != b.size())
        return false;
    std::vector<std::string> x, y;
    for (const Segment& line : a)
        x.push_back(line.id.text());
    for (const Segment& line : b)
        y.push_back(line.id.text());
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

// A speaker "Ann" and a start "10:00" give "Ann · at 10:00"; with one of them empty the separator
// goes too, and with both empty the result is empty.
QString caption(const Segment& line) {
    QStringList parts;
    if (!line.speaker.empty())
        parts << QString::fromStdString(line.speaker);
    if (!line.startAt.empty())
        parts << QStringLiteral("at ") + QString::fromStdString(line.startAt);
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace

RunningOrderModel::RunningOrderModel(Store& store, QObject* parent)
    : QAbstractTableModel(parent)
    , m_store(store) {
    const TimerState& state = store.state();
    m_lines = state.segments.items();
    // -1 stands for no loaded line, so it equals no row number when data compares them.
    m_index = state.hasLoadedLine() ? state.index : -1;
    connect(&store, &Store::stateChanged, this, &RunningOrderModel::refresh);
}

int RunningOrderModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

int RunningOrderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QString RunningOrderModel::difference(double actual, double planned, bool* over) {
    // For 65.4 seconds against a planned 60, d is 5.4: the sign is plus and over is true. Exactly
    // 4 seconds too long is not yet over. The sign is chosen first and only the size of d is
    // turned into text.
    const double d = actual - planned;
    if (over)
        *over = d > 4;
    const QString sign = d >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    return sign + QString::fromStdString(TimeText::split(TimeText::floorSeconds(std::abs(d))));
}

QColor RunningOrderModel::differenceColor(bool over) {
    return over ? kit::errorRed : QColor(0x1E, 0x8E, 0x3E);
}

QVariant RunningOrderModel::data(const QModelIndex& index, int role) const {
    // Refuses invalid indexes, those of another model and rows or columns out of range, which the
    // unchecked access to m_lines below depends on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Segment& line = m_lines[std::size_t(index.row())];
    const bool loaded = index.row() == m_index;
    const QString title = QString::fromStdString(line.title);
    switch (role) {
    case idRole:
        return QString::fromStdString(line.id.text());
    case loadedRole:
        return loaded;
    case Qt::DisplayRole:
        if (index.column() == titleColumn)
            return title;
        if (index.column() == lengthColumn)
            return QString::fromStdString(TimeText::split(line.seconds));
        return {};
    case captionRole:
        return index.column() == titleColumn ? caption(line) : QVariant();
    case differenceRole:
        if (index.column() != lengthColumn || !line.actual)
            return {};
        return difference(*line.actual, double(line.seconds));
    case differenceColorRole: {
        if (index.column() != lengthColumn || !line.actual)
            return {};
        bool over = false;
        // The text is thrown away; the call is made for the flag alone, so that the colour and the
        // difference text share one limit.
        difference(*line.actual, double(line.seconds), &over);
        return differenceColor(over);
    }
    case Qt::ToolTipRole:
        if (index.column() == titleColumn && !line.notes.empty())
            return QString::fromStdString(line.notes);
        return {};
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case statusColumn:
            // Loaded is tested first, so a line that has already run and is in the timer again
            // reads as "Loaded", not "Done".
            return loaded        ? QStringLiteral("Loaded")
                   : line.actual ? QStringLiteral("Done")
                                 : QStringLiteral("Not run");
        case titleColumn: {
            QString about = caption(line);
            return about.isEmpty() ? title : title + QStringLiteral(", ") + about;
        }
        case lengthColumn: {
            QString text = QString::fromStdString(TimeText::split(line.seconds));
            if (line.actual)
                text += QStringLiteral(", ") + difference(*line.actual, double(line.seconds));
            return text;
        }
        default:
            return {};
        }
    default:
        return {};
    }
}

QVariant RunningOrderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case statusColumn:
        return QString();
    case titleColumn:
        return QStringLiteral("Title");
    case lengthColumn:
        return QStringLiteral("Time");
    default:
        return QString();
    }
}

Qt::ItemFlags RunningOrderModel::flags(const QModelIndex& index) const {
    // Lines are dropped between rows, never onto one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList RunningOrderModel::mimeTypes() const {
    return {QString::fromLatin1(mimeType)};
}

QMimeData* RunningOrderModel::mimeData(const QModelIndexList& indexes) const {
    // A selected row arrives as one index per column. The set keeps each row once and in table
    // order, whatever order the lines were selected in, and the ids are written in that order.
    std::set<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < rowCount())
            rows.insert(index.row());
    QByteArrayList ids;
    for (int row : rows)
        ids << QByteArray::fromStdString(m_lines[std::size_t(row)].id.text());
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), ids.join('\n'));
    return data;
}

bool RunningOrderModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                        const QModelIndex&) const {
    return data && action == Qt::MoveAction && data->hasFormat(QString::fromLatin1(mimeType));
}

bool RunningOrderModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    std::vector<Uuid> ids;
    // Pieces that do not parse as an id are skipped.
    for (const QByteArray& text : data->data(QString::fromLatin1(mimeType)).split('\n'))
        if (auto id = Uuid::parse(text.toStdString()))
            ids.push_back(*id);
    const auto count = std::int64_t(m_store.state().segments.size());
    // A row of -1 means the drop was not between rows: on a line it goes before that line,
    // elsewhere to the end. With 5 lines and no parent, to is 5. The clamp covers a row beyond the
    // Store's present count.
    std::int64_t to = row >= 0 ? row : parent.isValid() ? parent.row() : count;
    to = std::clamp<std::int64_t>(to, 0, count);
    const QString text =
        ids.size() == 1 ? QStringLiteral("Move a line") : QStringLiteral("Move %1 lines").arg(ids.size());
    Store::Edit outcome = Store::Edit::missing;
    // The edit runs before record returns, with or without a history; that is why the lambda may
    // capture locals by reference and outcome can be read right after.
    record(text, [&] { outcome = m_store.moveLines(ids, std::size_t(to)); });
    // False when every dragged line was removed meanwhile.
    return outcome != Store::Edit::missing;
}

void RunningOrderModel::setHistory(RunningOrderHistory* history) {
    m_history = history;
}

void RunningOrderModel::record(const QString& text, const std::function<void()>& edit) {
    // The history is optional: without one the edit still runs but cannot be undone.
    if (m_history)
        m_history->record(text, edit);
    else
        edit();
}

// Searches the model's own copy, so during a refresh it still gives the row as the views know it,
// which moveRows uses to find a line's old place.
int RunningOrderModel::rowOf(const Uuid& id) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].id == id)
            return int(i);
    return -1;
}

void RunningOrderModel::refresh() {
    const TimerState& state = m_store.state();
    const std::vector<Segment>& next = state.segments.items();
    const std::int64_t nextIndex = state.hasLoadedLine() ? state.index : -1;

    // With a repeated id on either side a line cannot be matched to one row, and the steps below
    // would pair the wrong lines, so the whole table is reset.
    if (hasRepeatedIds(m_lines) || hasRepeatedIds(next)) {
        beginResetModel();
        m_lines = next;
        m_index = nextIndex;
        endResetModel();
        return;
    }

    const bool wasLoaded = m_index >= 0 && m_index < std::int64_t(m_lines.size());
    // The loaded line is remembered by id because its row number may shift while rows are moved,
    // inserted or removed below.
    const Uuid loadedBefore = wasLoaded ? m_lines[std::size_t(m_index)].id : Uuid();

    // First the rows: the same lines in another order, lines inserted, or lines removed.
    bool sameOrder = m_lines.size() == next.size() &&
                     std::equal(m_lines.begin(), m_lines.end(), next.begin(),
                                [](const Segment& a, const Segment& b) { return a.id == b.id; });
    if (!sameOrder) {
        if (sameIdsInAnyOrder(m_lines, next)) {
            moveRows(next);
        } else if (next.size() > m_lines.size() && isSubsequence(m_lines, next)) {
            // Before each turn the rows ahead of j already match next. From a, b to a, x, y, b the
            // mismatch is at j = 1, k grows to 2, rows 1 to 2 are inserted and j goes on to 3.
            // Past the last old line the run reaches to the end of next.
            for (std::size_t j = 0; j < next.size();) {
                if (j < m_lines.size() && m_lines[j].id == next[j].id) {
                    ++j;
                    continue;
                }
                std::size_t k = 1;
                while (j + k < next.size() && !(j < m_lines.size() && next[j + k].id == m_lines[j].id))
                    ++k;
                beginInsertRows({}, int(j), int(j + k - 1));
                m_lines.insert(m_lines.begin() + std::ptrdiff_t(j), next.begin() + std::ptrdiff_t(j),
                               next.begin() + std::ptrdiff_t(j + k));
                // The loaded row at or below the gap moves down with its line. This comes before
                // endInsertRows because views may ask for data as soon as that signals the new
                // rows.
                if (m_index >= std::int64_t(j))
                    m_index += std::int64_t(k);
                endInsertRows();
                j += k;
            }
        } else if (next.size() < m_lines.size() && isSubsequence(next, m_lines)) {
            // The reverse walk: from a, x, y, b to a, b it removes rows 1 to 2. j stays put
            // afterwards, since the following line has slid up into its place. A loaded row 3
            // becomes 1, while a loaded row 1 or 2 was removed and becomes -1.
            for (std::size_t j = 0; j < m_lines.size();) {
                if (j < next.size() && m_lines[j].id == next[j].id) {
                    ++j;
                    continue;
                }
                std::size_t k = 1;
                while (j + k < m_lines.size() && !(j < next.size() && m_lines[j + k].id == next[j].id))
                    ++k;
                beginRemoveRows({}, int(j), int(j + k - 1));
                m_lines.erase(m_lines.begin() + std::ptrdiff_t(j), m_lines.begin() + std::ptrdiff_t(j + k));
                if (m_index >= std::int64_t(j + k))
                    m_index -= std::int64_t(k);
                else if (m_index >= std::int64_t(j))
                    m_index = -1;
                endRemoveRows();
            }
        } else {
            // Reached when one state mixes changes, such as a line added and another removed. A
            // reset makes the views read everything again, so the content comparison is not
            // needed.
            beginResetModel();
            m_lines = next;
            m_index = nextIndex;
            endResetModel();
            return;
        }
    }

    // Then the contents: changed lines and the rows whose loaded mark comes or goes.
    m_index = nextIndex;
    // first is the start of an open run of changed rows, or -1 for none; flush announces the run
    // and closes it. If rows 2, 3 and 5 of 7 changed, the views get two signals, for 2 to 3 and
    // for 5.
    int first = -1;
    auto flush = [&](int last) {
        if (first >= 0)
            emit dataChanged(index(first, 0), index(last, columnCount_ - 1));
        first = -1;
    };
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // When the loaded mark passes from one line to another, both rows count as changed
        // although their contents may be equal; otherwise the old row would go on showing the
        // mark.
        const bool markBefore = wasLoaded && m_lines[i].id == loadedBefore;
        const bool markNow = std::int64_t(i) == nextIndex;
        const bool differs = !(m_lines[i] == next[i]) || markBefore != markNow;
        if (differs) {
            m_lines[i] = next[i];
            if (first < 0)
                first = int(i);
        } else {
            flush(int(i) - 1);
        }
    }
    // A run that reaches the last row has no unchanged row after it to close it. With no lines at
    // all, first is still -1 and nothing is sent.
    flush(int(m_lines.size()) - 1);
}

// Needs next to hold exactly the ids of m_lines, none repeated, as refresh has checked: rowOf
// would otherwise give -1 and index outside the vectors. From a, b, c to c, a, b, newRowOfOld
// becomes 1, 2, 0, so a loaded row 0 turns into 1.
void RunningOrderModel::moveRows(const std::vector<Segment>& next) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Segment> reordered;
    reordered.reserve(next.size());
    std::vector<int> newRowOfOld(m_lines.size(), -1);
    for (std::size_t j = 0; j < next.size(); ++j) {
        int old = rowOf(next[j].id);
        newRowOfOld[std::size_t(old)] = int(j);
        reordered.push_back(m_lines[std::size_t(old)]); // contents compared afterwards
    }
    // Read only after layoutAboutToBeChanged, because views and proxies may create persistent
    // indexes in answer to that signal, and those must be moved as well.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to << (index.isValid() ? this->index(newRowOfOld[std::size_t(index.row())], index.column()) : index);
    m_lines = std::move(reordered);
    if (m_index >= 0)
        m_index = newRowOfOld[std::size_t(m_index)];
    // Done before layoutChanged, so that selections and other saved indexes already point at their
    // line's new row when the views react.
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace velmora
