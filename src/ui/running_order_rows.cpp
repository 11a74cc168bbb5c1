/*
 * Paints the two-line cells of a table of lines and builds the strip of buttons shown in a row's
 * actions cell. The delegate measures and paints with the same two fonts, the body font and the
 * caption font made from it, so that sizes and drawn text agree. What to draw is read from the
 * model's roles at each call, and nothing is kept between calls. The buttons hold state instead:
 * the id given at construction, which a click passes to the matching action.
 */
#include "ui/running_order_rows.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "ui/running_order_model.h"
#include "ui/symbols.h"
#include "ui/view_kit.h"

namespace velmora {

namespace {

const QColor orange(0xF0, 0x8A, 0x00);

QFont captionOf(const QFont& body) {
    return kit::font(body, kit::FontRole::footnote);
}

QToolButton* rowButton(QWidget* parent, const char* name, const QIcon& icon, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true); // borderless
    button->setToolTip(tip);
    // A null icon, as Load passes, makes the tip the visible label; the button would otherwise be
    // blank.
    if (icon.isNull()) {
        button->setText(tip);
    } else {
        button->setIcon(icon);
        button->setIconSize(QSize(16, 16));
    }
    // Tab reaches the button, but a click leaves the keyboard focus where it was, so a list that
    // has it still gets Delete and Backspace.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// With a body line of 17 pixels and a caption of 14 this gives 43. paint takes 3 off the top and
// the bottom, leaving 37 for the 33 that the two lines and their gap of 2 need.
int lineRowHeight(const QFont& font) {
    return QFontMetrics(font).height() + QFontMetrics(captionOf(font)).height() + 12;
}

// Draws the two-line cells: the title over its caption, and the length over its difference.
void LineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style is to draw just the panel behind the cell, such as the selection. Text and icon
    // are cleared because they are painted by hand below.
    opt.text.clear();
    opt.icon = QIcon();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const QRect area = option.rect.adjusted(4, 3, -4, -3);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor ink = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // The view paints many cells with one painter, so the font and pen set here are put back at
    // the end.
    painter->save();
    switch (index.column()) {
    // A valid difference in the same row's length cell marks a line as done. Loaded is tested
    // first, so a loaded line shows the play symbol even when it has a difference.
    case RunningOrderModel::statusColumn: {
        const bool loaded = index.data(RunningOrderModel::loadedRole).toBool();
        const bool done = index.siblingAtColumn(RunningOrderModel::lengthColumn)
                              .data(RunningOrderModel::differenceRole)
                              .isValid();
        const Symbol symbol = loaded ? Symbol::playCircleFill
                              : done ? Symbol::checkmarkCircle
                                     : Symbol::circle;
        const int side = std::min(20, area.height());
        QRect box(0, 0, side, side);
        box.moveCenter(area.center());
        symbolIcon(symbol, orange).paint(painter, box);
        break;
    }
    case RunningOrderModel::titleColumn:
    case RunningOrderModel::lengthColumn: {
        const bool title = index.column() == RunningOrderModel::titleColumn;
        const QString first = index.data(Qt::DisplayRole).toString();
        const QString second =
            index.data(title ? RunningOrderModel::captionRole : RunningOrderModel::differenceRole).toString();
        const Qt::Alignment align = (title ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        const QFont captionFont = captionOf(option.font);
        const QFontMetrics top(option.font);
        const QFontMetrics bottom(captionFont);
        // An empty second text takes no room, so a lone first line is centred. In an area 37 high
        // with lines of 17 and 14 the height is 33: the first line starts 2 below the top and the
        // second 21 below it.
        const int height = top.height() + (second.isEmpty() ? 0 : 2 + bottom.height());
        int y = area.top() + (area.height() - height) / 2;
        painter->setFont(option.font);
        painter->setPen(ink);
        painter->drawText(QRect(area.left(), y, area.width(), top.height()), align,
                          top.elidedText(first, Qt::ElideRight, area.width()));
        if (!second.isEmpty()) {
            y += top.height() + 2;
            painter->setFont(captionFont);
            // On a selected row the title's caption takes the highlighted ink to stay readable,
            // while the difference keeps the colour the model gives it.
            QColor colour = title ? option.palette.color(group, QPalette::PlaceholderText)
                                  : index.data(RunningOrderModel::differenceColorRole).value<QColor>();
            painter->setPen(selected && title ? ink : colour);
            painter->drawText(QRect(area.left(), y, area.width(), bottom.height()), align,
                              bottom.elidedText(second, Qt::ElideRight, area.width()));
        }
        break;
    }
    default:
        break;
    }
    painter->restore();
}

// The 10 added to a width covers the 8 pixels paint takes off the sides, with 2 to spare. The
// title's caption is not measured, as paint shortens it with an ellipsis.
QSize LineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics top(option.font);
    const QFontMetrics bottom(captionOf(option.font));
    const int height = top.height() + 2 + bottom.height() + 8;
    if (index.column() == RunningOrderModel::statusColumn)
        return {28, height};
    if (index.column() == RunningOrderModel::lengthColumn) {
        const int width =
            std::max(top.horizontalAdvance(index.data().toString()),
                     bottom.horizontalAdvance(index.data(RunningOrderModel::differenceRole).toString()));
        return {width + 10, height};
    }
    return {top.horizontalAdvance(index.data().toString()) + 10, height};
}

RowButtons::RowButtons(const RowActions& actions, const Uuid& id, QWidget* parent)
    : QWidget(parent)
    , m_id(id) {
    setObjectName(QStringLiteral("rowButtons"));
    const QColor ink = palette().color(QPalette::ButtonText);
    load = rowButton(this, "loadButton", QIcon(), QStringLiteral("Load"));
    change = rowButton(this, "changeButton", symbolIcon(Symbol::pencil, ink), QStringLiteral("Change"));
    duplicate =
        rowButton(this, "duplicateButton", symbolIcon(Symbol::duplicate, ink), QStringLiteral("Duplicate"));
    remove =
        rowButton(this, "removeButton", symbolIcon(Symbol::trash, kit::errorRed), QStringLiteral("Remove"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    for (QToolButton* button : {load, change, duplicate, remove})
        row->addWidget(button);
    const std::pair<QToolButton*, std::function<void(const Uuid&)>> wiring[] = {
        {load, actions.load},
        {change, actions.change},
        {duplicate, actions.duplicate},
        {remove, actions.remove}};
    // Each lambda copies its action, so the buttons do not depend on the RowActions passed in.
    // Calling an empty std::function would throw, hence the test.
    for (const auto& [button, action] : wiring)
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (action)
                action(m_id);
        });
}

void RowButtons::name(const QString& title) {
    setAccessibleName(title);
    load->setAccessibleName(QStringLiteral("Load ") + title);
    change->setAccessibleName(QStringLiteral("Change ") + title);
    duplicate->setAccessibleName(QStringLiteral("Duplicate ") + title);
    remove->setAccessibleName(QStringLiteral("Remove ") + title);
}

} // namespace velmora
