#pragma once
// The rows of the running-order list: the painting of their two-line cells (the status symbol, the
// title over its caption, the length over its difference) and the four buttons at the end of each.

#include <functional>

#include <QStyledItemDelegate>
#include <QWidget>

#include "engine/uuid.h"

class QToolButton;

namespace velmora {

// The height of a row: a line of body text over a line of caption, with room around them.
int lineRowHeight(const QFont& font);

class LineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// What the row buttons do, each given the id of its row's line.
struct RowActions {
    std::function<void(const Uuid&)> load;
    std::function<void(const Uuid&)> change;
    std::function<void(const Uuid&)> duplicate;
    std::function<void(const Uuid&)> remove;
};

// Load, Change, Duplicate and Remove. They hold the id of their line, never a row, so a row that
// moved under them still acts on its own line.
class RowButtons final : public QWidget {
public:
    RowButtons(const RowActions& actions, const Uuid& id, QWidget* parent);

    // Names every button after the line for assistive technology ("Remove Keynote").
    void name(const QString& title);

    QToolButton* load;
    QToolButton* change;
    QToolButton* duplicate;
    QToolButton* remove;

private:
    Uuid m_id;
};

} // namespace velmora
