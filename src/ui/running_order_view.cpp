#include "ui/running_order_view.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/rundown.h"
#include "engine/time_text.h"
#include "store/store.h"
#include "ui/file_dialogs.h"
#include "ui/import_preview.h"
#include "ui/line_editor.h"
#include "ui/running_order_history.h"
#include "ui/running_order_model.h"
#include "ui/symbols.h"

namespace velmora {

namespace {

const QColor orange(0xF0, 0x8A, 0x00);
const QColor red(0xD7, 0x26, 0x1E);

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// Footnote and caption sizes: a little smaller than the body text.
QFont smaller(QFont font, double factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(8, int(font.pixelSize() * factor)));
    return font;
}

template <class W>
W* named(W* widget, const char* name, const QString& accessible) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessible);
    return widget;
}

// Draws the two-line cells: the title over its caption, and the length over its difference.
class LineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        opt.text.clear();
        opt.icon = QIcon();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

        const QRect area = option.rect.adjusted(4, 3, -4, -3);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor ink = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        painter->save();
        switch (index.column()) {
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
                index.data(title ? RunningOrderModel::captionRole : RunningOrderModel::differenceRole)
                    .toString();
            const Qt::Alignment align = (title ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
            const QFont captionFont = smaller(option.font, 0.85);
            const QFontMetrics top(option.font);
            const QFontMetrics bottom(captionFont);
            const int height = top.height() + (second.isEmpty() ? 0 : 2 + bottom.height());
            int y = area.top() + (area.height() - height) / 2;
            painter->setFont(option.font);
            painter->setPen(ink);
            painter->drawText(QRect(area.left(), y, area.width(), top.height()), align,
                              top.elidedText(first, Qt::ElideRight, area.width()));
            if (!second.isEmpty()) {
                y += top.height() + 2;
                painter->setFont(captionFont);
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

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics top(option.font);
        const QFontMetrics bottom(smaller(option.font, 0.85));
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
};

QToolButton* rowButton(QWidget* parent, const char* name, const QIcon& icon, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true); // borderless
    button->setToolTip(tip);
    if (icon.isNull()) {
        button->setText(tip);
    } else {
        button->setIcon(icon);
        button->setIconSize(QSize(16, 16));
    }
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The four buttons at the end of a row. They act on the line whose id they hold.
class RowButtons final : public QWidget {
public:
    RowButtons(RunningOrderView* view, const Uuid& id, QWidget* parent)
        : QWidget(parent)
        , m_id(id) {
        setObjectName(QStringLiteral("rowButtons"));
        const QColor ink = palette().color(QPalette::ButtonText);
        load = rowButton(this, "loadButton", QIcon(), QStringLiteral("Load"));
        change = rowButton(this, "changeButton", symbolIcon(Symbol::pencil, ink), QStringLiteral("Change"));
        duplicate = rowButton(this, "duplicateButton", symbolIcon(Symbol::duplicate, ink),
                              QStringLiteral("Duplicate"));
        remove = rowButton(this, "removeButton", symbolIcon(Symbol::trash, red), QStringLiteral("Remove"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(0);
        for (QToolButton* button : {load, change, duplicate, remove})
            row->addWidget(button);
        connect(load, &QToolButton::clicked, view, [view, this] { view->loadLine(m_id); });
        connect(change, &QToolButton::clicked, view, [view, this] { view->changeLine(m_id); });
        connect(duplicate, &QToolButton::clicked, view, [view, this] { view->duplicateLine(m_id); });
        connect(remove, &QToolButton::clicked, view, [view, this] { view->removeLine(m_id); });
    }

    void name(const QString& title) {
        setAccessibleName(title);
        load->setAccessibleName(QStringLiteral("Load ") + title);
        change->setAccessibleName(QStringLiteral("Change ") + title);
        duplicate->setAccessibleName(QStringLiteral("Duplicate ") + title);
        remove->setAccessibleName(QStringLiteral("Remove ") + title);
    }

    QToolButton* load;
    QToolButton* change;
    QToolButton* duplicate;
    QToolButton* remove;

private:
    Uuid m_id;
};

} // namespace

RunningOrderView::RunningOrderView(Store& store, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_dialogs(dialogs)
    , m_model(new RunningOrderModel(store, this)) {
    setObjectName(QStringLiteral("runningOrderView"));
    setAccessibleName(QStringLiteral("Running order"));

    m_title = named(new QLineEdit(this), "titleField", QStringLiteral("Title"));
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_speaker = named(new QLineEdit(this), "speakerField", QStringLiteral("Speaker (optional)"));
    m_speaker->setPlaceholderText(QStringLiteral("Speaker (optional)"));
    m_time = named(new QLineEdit(this), "timeField", QStringLiteral("Time: minutes, or 7:30"));
    m_time->setPlaceholderText(QStringLiteral("Minutes, or 7:30"));
    m_time->setMaximumWidth(130);
    m_add = named(new QPushButton(QStringLiteral("Add"), this), "addButton", QStringLiteral("Add"));
    for (QLineEdit* field : {m_title, m_speaker, m_time})
        connect(field, &QLineEdit::returnPressed, this, &RunningOrderView::addLine);
    connect(m_add, &QPushButton::clicked, this, &RunningOrderView::addLine);

    m_import = named(new QPushButton(QStringLiteral("Import a list (CSV)"), this), "importButton",
                     QStringLiteral("Import a list (CSV)"));
    m_export = named(new QPushButton(QStringLiteral("Export with times"), this), "exportButton",
                     QStringLiteral("Export with times"));
    connect(m_import, &QPushButton::clicked, this, &RunningOrderView::importList);
    connect(m_export, &QPushButton::clicked, this, &RunningOrderView::exportList);

    m_autoNext = named(new QCheckBox(QStringLiteral("Move to the next line by itself"), this),
                       "autoNextSwitch", QStringLiteral("Move to the next line by itself"));
    m_autoSchedule = named(new QCheckBox(QStringLiteral("Start lines at their planned time"), this),
                           "autoScheduleSwitch", QStringLiteral("Start lines at their planned time"));
    connect(m_autoNext, &QCheckBox::toggled, this, [this](bool on) { m_store.send(Command::autoNext(on)); });
    connect(m_autoSchedule, &QCheckBox::toggled, this,
            [this](bool on) { m_store.send(Command::autoSchedule(on)); });

    m_note = named(new QLabel(this), "noteLabel", QStringLiteral("Note"));
    m_note->setFont(smaller(font(), 0.9));
    m_note->setStyleSheet(QStringLiteral("color: #D7261E;"));
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note->hide();

    m_list = named(new QTableView(this), "lineList", QStringLiteral("Lines"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LineDelegate(m_list));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    m_list->setDragDropOverwriteMode(false);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->hide();
    {
        const QFontMetrics top(font());
        const QFontMetrics bottom(smaller(font(), 0.85));
        m_list->verticalHeader()->setDefaultSectionSize(top.height() + bottom.height() + 12);
        m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    }
    QHeaderView* columns = m_list->horizontalHeader();
    columns->setSectionResizeMode(RunningOrderModel::statusColumn, QHeaderView::Fixed);
    columns->resizeSection(RunningOrderModel::statusColumn, 28);
    columns->setSectionResizeMode(RunningOrderModel::titleColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(RunningOrderModel::lengthColumn, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(RunningOrderModel::actionsColumn, QHeaderView::ResizeToContents);
    m_list->installEventFilter(this);
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() != RunningOrderModel::actionsColumn)
            changeLine(m_model->line(index.row()).id);
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { addRowButtons(first, last); });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { addRowButtons(0, m_model->rowCount() - 1); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { nameRowButtons(from.row(), to.row()); });

    m_footer = named(new QLabel(this), "footerLabel", QStringLiteral("Total"));
    m_hint = named(
        new QLabel(QStringLiteral("A CSV file needs two columns: the title, then the time (10 or 7:30). "
                                  "Optional: speaker, notes, planned start."),
                   this),
        "hintLabel", QStringLiteral("Hint"));
    m_hint->setFont(smaller(font(), 0.9));
    m_hint->setWordWrap(true);

    m_reportHeading = named(new QLabel(QStringLiteral("Timing report"), this), "reportHeading",
                            QStringLiteral("Timing report"));
    QFont heading = font();
    heading.setBold(true);
    m_reportHeading->setFont(heading);
    m_report = named(new QTreeWidget(this), "timingReport", QStringLiteral("Timing report"));
    m_report->setColumnCount(3);
    m_report->setHeaderHidden(true);
    m_report->setRootIsDecorated(false);
    m_report->setSelectionMode(QAbstractItemView::NoSelection);
    m_report->setFocusPolicy(Qt::NoFocus);
    m_report->setFont(smaller(font(), 0.95));
    m_report->header()->setStretchLastSection(false);
    m_report->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_report->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_report->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_clearReport = named(new QPushButton(QStringLiteral("Clear the report"), this), "clearReportButton",
                          QStringLiteral("Clear the report"));
    m_clearReport->setStyleSheet(QStringLiteral("color: #D7261E;"));
    connect(m_clearReport, &QPushButton::clicked, this, [this] { m_store.send(Command::clearLog()); });

    m_formGrid = new QGridLayout;
    m_formGrid->setHorizontalSpacing(6);
    m_formGrid->setVerticalSpacing(6);
    m_fileGrid = new QGridLayout;
    m_fileGrid->setHorizontalSpacing(6);
    m_fileGrid->setVerticalSpacing(6);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addLayout(m_formGrid);
    column->addLayout(m_fileGrid);
    column->addWidget(m_autoSchedule);
    column->addWidget(m_note);
    column->addWidget(m_list, 3);
    column->addWidget(m_footer);
    column->addWidget(m_hint);
    column->addWidget(m_reportHeading);
    column->addWidget(m_report, 1);
    auto* clearRow = new QHBoxLayout;
    clearRow->addWidget(m_clearReport);
    clearRow->addStretch(1);
    column->addLayout(clearRow);

    arrange();
    addRowButtons(0, m_model->rowCount() - 1);
    connect(&store, &Store::stateChanged, this, &RunningOrderView::refresh);
    refresh();
}

void RunningOrderView::setNote(const QString& note) {
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void RunningOrderView::refresh() {
    const TimerState& state = m_store.state();
    {
        QSignalBlocker a(m_autoNext), b(m_autoSchedule);
        m_autoNext->setChecked(state.autoNext);
        m_autoSchedule->setChecked(state.autoSchedule);
    }
    const bool empty = state.segments.empty();
    m_export->setEnabled(!empty);
    std::int64_t total = 0;
    for (const Segment& line : state.segments)
        total += line.seconds;
    m_footer->setText(QStringLiteral("%1 lines, %2 in total. Drag lines to reorder.")
                          .arg(state.segments.size())
                          .arg(text(TimeText::split(total))));
    m_footer->setVisible(!empty);
    m_hint->setVisible(empty);
    refreshReport();
}

void RunningOrderView::refreshReport() {
    const SharedList<LogEntry>& log = m_store.state().log;
    const bool shown = !log.empty();
    if (!(log == m_shownLog) || shown != m_reportShown) {
        m_shownLog = log;
        m_report->clear();
        QList<QTreeWidgetItem*> rows;
        for (auto entry = log.items().rbegin(); entry != log.items().rend(); ++entry) {
            auto* row = new QTreeWidgetItem;
            row->setText(0, text(entry->title));
            row->setToolTip(0, text(entry->title));
            const auto actual = TimeText::floorSeconds(std::max(0.0, entry->actual));
            const auto planned = TimeText::floorSeconds(std::max(0.0, entry->planned));
            row->setText(1, text(TimeText::split(actual)) + QStringLiteral(" of ") +
                                text(TimeText::split(planned)));
            bool over = false;
            row->setText(2, RunningOrderModel::difference(entry->actual, entry->planned, &over));
            row->setForeground(2, RunningOrderModel::differenceColor(over));
            row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            rows << row;
        }
        m_report->addTopLevelItems(rows);
    }
    m_reportShown = shown;
    m_reportHeading->setVisible(shown);
    m_report->setVisible(shown);
    m_clearReport->setVisible(shown);
}

void RunningOrderView::addRowButtons(int first, int last) {
    for (int row = first; row <= last; ++row) {
        const QModelIndex cell = m_model->index(row, RunningOrderModel::actionsColumn);
        if (!cell.isValid() || m_list->indexWidget(cell))
            continue;
        auto* buttons = new RowButtons(this, m_model->line(row).id, m_list);
        m_list->setIndexWidget(cell, buttons);
    }
    nameRowButtons(first, last);
}

void RunningOrderView::nameRowButtons(int first, int last) {
    for (int row = std::max(0, first); row <= last && row < m_model->rowCount(); ++row)
        if (auto* buttons = dynamic_cast<RowButtons*>(
                m_list->indexWidget(m_model->index(row, RunningOrderModel::actionsColumn))))
            buttons->name(text(m_model->line(row).title));
}

void RunningOrderView::setHistory(RunningOrderHistory* history) {
    m_history = history;
    m_model->setHistory(history);
}

void RunningOrderView::record(const QString& text, const std::function<void()>& edit) {
    if (m_history)
        m_history->record(text, edit);
    else
        edit();
}

void RunningOrderView::addLine() {
    const std::string title = m_title->text().toStdString();
    const auto seconds = Rundown::seconds(m_time->text().toStdString());
    if (trimSpacesAndTabs(title).empty() || !seconds || *seconds <= 0) {
        setNote(QString::fromLatin1(addLineMessage));
        return;
    }
    Segment line;
    line.title = title;
    line.seconds = *seconds;
    line.speaker = m_speaker->text().toStdString();
    Store::Edit outcome = Store::Edit::done;
    record(QStringLiteral("Add a line"), [&] { outcome = m_store.addLine(std::move(line)); });
    if (outcome == Store::Edit::full) {
        setNote(QString::fromUtf8(fullMessage));
        return; // what was typed stays, to be added once a line is removed
    }
    m_title->clear();
    m_time->clear();
    m_speaker->clear();
    setNote({});
    m_list->scrollToBottom();
    m_title->setFocus();
}

void RunningOrderView::importList() {
    const QString path =
        m_dialogs.openFileName(this, QStringLiteral("Import a list (CSV)"),
                               QStringLiteral("Spreadsheet text (*.csv *.tsv *.tab *.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    // The first lines are shown in the encoding guessed, which the operator may change; the file is
    // then read away from this thread, the sentence comes once the lines are in, and the import
    // becomes one step of the history then.
    ImportPreview::ask(this, path, [path, view = QPointer<RunningOrderView>(this)](const QString& encoding) {
        if (!view)
            return;
        view->m_store.importFile(
            path,
            [view, before = view->m_store.state().segments.items()](bool added, const QString& message) {
                if (!view)
                    return;
                if (added && view->m_history)
                    view->m_history->recordDone(QStringLiteral("Import a list"), before);
                view->setNote(message);
            },
            encoding);
    });
}

void RunningOrderView::exportList() {
    const QString path =
        m_dialogs.saveFileName(this, QStringLiteral("Export with times"), QStringLiteral("Running order.csv"),
                               QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // A file the operator believes saved but is not would be found missing only after the event.
    if (!m_store.exportRundown(path))
        setNote(QString::fromLatin1(exportFailedMessage));
}

void RunningOrderView::loadLine(const Uuid& id) {
    const int row = m_model->rowOf(id);
    if (row >= 0)
        m_store.send(Command::load(row));
}

void RunningOrderView::changeLine(const Uuid& id) {
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    if (m_editor)
        m_editor->reject();
    auto* editor = new LineEditor(
        m_model->line(row), [this](const Segment& edited) { saveLine(edited); },
        [this] { return m_store.now(); }, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    editor->open();
}

void RunningOrderView::duplicateLine(const Uuid& id) {
    Store::Edit outcome = Store::Edit::done;
    record(QStringLiteral("Duplicate a line"), [&] { outcome = m_store.duplicateLine(id); });
    if (outcome == Store::Edit::full)
        setNote(QString::fromUtf8(fullMessage));
}

void RunningOrderView::removeLine(const Uuid& id) {
    const int row = m_model->rowOf(id);
    if (row >= 0)
        removeRows({row});
}

void RunningOrderView::removeRows(const std::set<std::int64_t>& rows) {
    std::vector<Uuid> ids;
    for (std::int64_t row : rows)
        if (row >= 0 && row < m_model->rowCount())
            ids.push_back(m_model->line(int(row)).id);
    if (ids.empty())
        return;
    const QString text =
        ids.size() == 1 ? QStringLiteral("Remove a line") : QStringLiteral("Remove %1 lines").arg(ids.size());
    record(text, [&] { m_store.removeLines(ids); });
}

void RunningOrderView::saveLine(const Segment& edited) {
    // A line removed while the editor was open stays removed.
    record(QStringLiteral("Change a line"), [&] { m_store.replaceLine(edited); });
}

bool RunningOrderView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            std::set<std::int64_t> rows;
            for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
                rows.insert(index.row());
            removeRows(rows);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RunningOrderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// One row for the form and for the file buttons when they fit the width, two when they do not.
void RunningOrderView::arrange() {
    const int width =
        contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    const int gap = m_formGrid->horizontalSpacing();
    const int formWidth = std::max(140, m_title->sizeHint().width()) +
                          std::max(120, m_speaker->sizeHint().width()) +
                          std::min(130, m_time->sizeHint().width()) + m_add->sizeHint().width() + 3 * gap;
    const int formArrangement = width >= formWidth ? 1 : 2;
    if (formArrangement != m_formArrangement) {
        m_formArrangement = formArrangement;
        for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_speaker),
                           static_cast<QWidget*>(m_time), static_cast<QWidget*>(m_add)})
            m_formGrid->removeWidget(w);
        for (int c = 0; c < 4; ++c)
            m_formGrid->setColumnStretch(c, 0);
        if (formArrangement == 1) {
            m_formGrid->addWidget(m_title, 0, 0);
            m_formGrid->addWidget(m_speaker, 0, 1);
            m_formGrid->addWidget(m_time, 0, 2);
            m_formGrid->addWidget(m_add, 0, 3);
            m_formGrid->setColumnStretch(0, 3);
            m_formGrid->setColumnStretch(1, 2);
        } else {
            m_formGrid->addWidget(m_title, 0, 0, 1, 3);
            m_formGrid->addWidget(m_speaker, 1, 0);
            m_formGrid->addWidget(m_time, 1, 1);
            m_formGrid->addWidget(m_add, 1, 2);
            m_formGrid->setColumnStretch(0, 1);
        }
    }
    const int fileWidth = m_import->sizeHint().width() + m_export->sizeHint().width() +
                          m_autoNext->sizeHint().width() + 2 * gap;
    const int fileArrangement = width >= fileWidth ? 1 : 2;
    if (fileArrangement != m_fileArrangement) {
        m_fileArrangement = fileArrangement;
        for (QWidget* w : {static_cast<QWidget*>(m_import), static_cast<QWidget*>(m_export),
                           static_cast<QWidget*>(m_autoNext)})
            m_fileGrid->removeWidget(w);
        for (int c = 0; c < 4; ++c)
            m_fileGrid->setColumnStretch(c, 0);
        m_fileGrid->addWidget(m_import, 0, 0);
        m_fileGrid->addWidget(m_export, 0, 1);
        if (fileArrangement == 1) {
            m_fileGrid->addWidget(m_autoNext, 0, 2);
            m_fileGrid->setColumnStretch(3, 1);
        } else {
            m_fileGrid->addWidget(m_autoNext, 1, 0, 1, 3);
            m_fileGrid->setColumnStretch(2, 1);
        }
    }
}

} // namespace velmora
