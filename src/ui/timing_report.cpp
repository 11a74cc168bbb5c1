/*
 * Lists the finished lines from the store's state in three columns: title, times and difference.
 * Data flows one way: the button only sends a command to the store, and the list changes when the
 * store signals a new state and refresh finds a different log. The widget hides itself while the
 * log is empty.
 */
#include "ui/timing_report.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/time_text.h"
#include "store/store.h"
#include "ui/running_order_model.h"
#include "ui/view_kit.h"

namespace velmora {

TimingReport::TimingReport(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    setObjectName(QStringLiteral("timingReportBox"));
    m_heading = kit::named(new QLabel(QStringLiteral("Timing report"), this), "reportHeading",
                           QStringLiteral("Timing report"));
    m_heading->setFont(kit::font(font(), kit::FontRole::headline));
    m_list = kit::named(new QTreeWidget(this), "timingReport", QStringLiteral("Timing report"));
    m_list->setColumnCount(3);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFont(kit::font(font(), kit::FontRole::subheadline));
    // By default the last column would stretch too; with that off, the title column alone takes
    // the room the other two leave.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_clear = kit::named(new QPushButton(QStringLiteral("Clear the report"), this), "clearReportButton",
                         QStringLiteral("Clear the report"));
    m_clear->setStyleSheet(kit::errorStyle);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_store.send(Command::clearLog()); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_heading);
    column->addWidget(m_list, 1);
    auto* clearRow = new QHBoxLayout;
    clearRow->addWidget(m_clear);
    clearRow->addStretch(1);
    column->addLayout(clearRow);

    // The store is held by reference and has to outlive this widget.
    connect(&store, &Store::stateChanged, this, &TimingReport::refresh);
    m_shown = true; // so the first refresh hides an empty report
    refresh();
}

void TimingReport::refresh() {
    const SharedList<LogEntry>& log = m_store.state().log;
    const bool shown = !log.empty();
    // Skips the rebuild when a state change did not touch the log. The visibility test matters
    // only in the constructor's call: an empty log equals the empty m_shownLog, and only m_shown
    // being true lets that call go on to hide the widget.
    if (log == m_shownLog && shown == m_shown)
        return;
    m_shownLog = log;
    m_list->clear();
    QList<QTreeWidgetItem*> rows;
    // Walked backwards, so the log's last entry gets the top row.
    for (auto entry = log.items().rbegin(); entry != log.items().rend(); ++entry) {
        auto* row = new QTreeWidgetItem;
        const QString title = QString::fromStdString(entry->title);
        row->setText(0, title);
        // The title column can be too narrow for a long title; the tooltip holds it whole.
        row->setToolTip(0, title);
        // A negative time counts as zero in this column, while the difference below is worked out
        // from the unclamped values.
        const auto actual = TimeText::floorSeconds(std::max(0.0, entry->actual));
        const auto planned = TimeText::floorSeconds(std::max(0.0, entry->planned));
        row->setText(1, QString::fromStdString(TimeText::split(actual)) + QStringLiteral(" of ") +
                            QString::fromStdString(TimeText::split(planned)));
        bool over = false;
        // This call also sets `over`, so it must come before the colour is chosen from it.
        row->setText(2, RunningOrderModel::difference(entry->actual, entry->planned, &over));
        row->setForeground(2, RunningOrderModel::differenceColor(over));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        rows << row;
    }
    // The tree takes ownership of the rows, and its clear() deletes them at the next rebuild.
    m_list->addTopLevelItems(rows);
    m_shown = shown;
    setVisible(shown);
}

} // namespace velmora
