/*
 * A Qt layout that sets items in rows of equal-width columns, fitting as many columns as the given
 * width allows. Measuring and placing share one routine: heightForWidth runs arrange without
 * touching the items, setGeometry runs it again and moves them, so the height reported for a width
 * is the height the placement uses. No column count is stored; it is worked out afresh from the
 * width on each pass.
 */
#include "ui/adaptive_grid.h"

#include <algorithm>
#include <limits>

#include <QWidget>

namespace velmora {

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, int horizontalSpacing, int verticalSpacing,
                           QWidget* parent)
    : QLayout(parent)
    , m_minimumColumnWidth(std::max(1, minimumColumnWidth))
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, and takeAt returning null on an empty list ends the loop.
AdaptiveGrid::~AdaptiveGrid() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AdaptiveGrid::setMinimumColumnWidth(int width) {
    width = std::max(1, width);
    if (width == m_minimumColumnWidth)
        return;
    m_minimumColumnWidth = width;
    invalidate();
}

int AdaptiveGrid::columnsFor(int width) const {
    // Each column but the last brings a gap, so one gap is added to the width before dividing:
    // with minimum 100 and spacing 10, width 322 gives 332 / 110 = 3. A width too narrow for one
    // column still gives 1, which arrange needs as a divisor and step.
    return std::max(1, (width + m_horizontalSpacing) / (m_minimumColumnWidth + m_horizontalSpacing));
}

void AdaptiveGrid::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int AdaptiveGrid::count() const {
    return int(m_items.size());
}

QLayoutItem* AdaptiveGrid::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* AdaptiveGrid::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations AdaptiveGrid::expandingDirections() const {
    return Qt::Horizontal;
}

bool AdaptiveGrid::hasHeightForWidth() const {
    return true;
}

int AdaptiveGrid::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGrid::minimumSize() const {
    QMargins m = contentsMargins();
    // The narrowest the grid can be (one column), but only as tall as its shortest arrangement (one
    // row): the height that belongs to the width actually given comes from heightForWidth. A
    // minimum taken from the one-column height would make a scroll area around the grid as tall as
    // ten stacked rows whatever its width.
    int width = m_minimumColumnWidth + m.left() + m.right();
    // A quarter of the int range leaves headroom for adding the spacing.
    return QSize(width, heightForWidth(std::numeric_limits<int>::max() / 4));
}

QSize AdaptiveGrid::sizeHint() const {
    QMargins m = contentsMargins();
    // Hidden items count here too, although arrange skips them.
    int columns = std::max<qsizetype>(1, std::min<qsizetype>(m_items.size(), 4));
    int width =
        int(columns) * m_minimumColumnWidth + int(columns - 1) * m_horizontalSpacing + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

void AdaptiveGrid::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGrid::arrange(const QRect& rect, bool apply) const {
    QRect area = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    // Without this, the spacing taken off at the end would make the height negative.
    if (shown.isEmpty())
        return 0;

    int columns = columnsFor(area.width());
    int free = area.width() - (columns - 1) * m_horizontalSpacing;
    int y = area.y();
    for (qsizetype first = 0; first < shown.size(); first += columns) {
        qsizetype last = std::min<qsizetype>(first + columns, shown.size());
        int rowHeight = 0;
        for (qsizetype i = first; i < last; ++i)
            rowHeight = std::max(rowHeight, shown.at(i)->sizeHint().height());
        if (apply) {
            for (qsizetype i = first; i < last; ++i) {
                int column = int(i - first);
                // Spread the leftover pixels so the cells together fill the row exactly.
                int left = area.x() + column * m_horizontalSpacing + free * column / columns;
                // Width 322, spacing 10 and three columns leave free = 302: the cells span 0-100,
                // 110-211 and 221-322.
                int right = area.x() + column * m_horizontalSpacing + free * (column + 1) / columns;
                shown.at(i)->setGeometry(QRect(left, y, right - left, rowHeight));
            }
        }
        y += rowHeight + m_verticalSpacing;
    }
    // The last row added a gap with nothing below it, so it comes off again.
    return y - m_verticalSpacing - area.y() + contentsMargins().top() + contentsMargins().bottom();
}

} // namespace velmora
