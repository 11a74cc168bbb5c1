/*
 * Builds the page where the running order is edited and turns clicks, keys and form entries into
 * calls on the Store. Edits of lines made here pass through record, which hands them to the
 * history when there is one, while the switches and Load are sent as commands. Changes come back
 * by two paths: the model's signals place and name the row buttons, and the Store's stateChanged
 * runs refresh for the switches, the total and the hint. The layout follows the width through
 * arrange. Problems are told in one shared note label.
 */
#include "ui/running_order_view.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "engine/rundown.h"
#include "engine/time_text.h"
#include "store/store.h"
#include "ui/file_dialogs.h"
#include "ui/import_preview.h"
#include "ui/line_editor.h"
#include "ui/running_order_history.h"
#include "ui/running_order_model.h"
#include "ui/timing_report.h"
#include "ui/view_kit.h"

namespace velmora {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

RunningOrderView::RunningOrderView(Store& store, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_dialogs(dialogs)
    , m_model(new RunningOrderModel(store, this)) {
    setObjectName(QStringLiteral("runningOrderView"));
    setAccessibleName(QStringLiteral("Running order"));

    m_title = kit::named(new QLineEdit(this), "titleField", QStringLiteral("Title"));
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_speaker = kit::named(new QLineEdit(this), "speakerField", QStringLiteral("Speaker (optional)"));
    m_speaker->setPlaceholderText(QStringLiteral("Speaker (optional)"));
    m_time = kit::named(new QLineEdit(this), "timeField", QStringLiteral("Time: minutes, or 7:30"));
    m_time->setPlaceholderText(QStringLiteral("Minutes, or 7:30"));
    m_add = kit::named(new QPushButton(QStringLiteral("Add"), this), "addButton", QStringLiteral("Add"));
    for (QLineEdit* field : {m_title, m_speaker, m_time})
        connect(field, &QLineEdit::returnPressed, this, &RunningOrderView::addLine);
    connect(m_add, &QPushButton::clicked, this, &RunningOrderView::addLine);

    m_import = kit::named(new QPushButton(QStringLiteral("Import a list (CSV)"), this), "importButton",
                          QStringLiteral("Import a list (CSV)"));
    m_export = kit::named(new QPushButton(QStringLiteral("Export with times"), this), "exportButton",
                          QStringLiteral("Export with times"));
    connect(m_import, &QPushButton::clicked, this, &RunningOrderView::importList);
    connect(m_export, &QPushButton::clicked, this, &RunningOrderView::exportList);

    m_autoNext = kit::named(new QCheckBox(QStringLiteral("Move to the next line by itself"), this),
                            "autoNextSwitch", QStringLiteral("Move to the next line by itself"));
    m_autoSchedule = kit::named(new QCheckBox(QStringLiteral("Start lines at their planned time"), this),
                                "autoScheduleSwitch", QStringLiteral("Start lines at their planned time"));
    connect(m_autoNext, &QCheckBox::toggled, this, [this](bool on) { m_store.send(Command::autoNext(on)); });
    connect(m_autoSchedule, &QCheckBox::toggled, this,
            [this](bool on) { m_store.send(Command::autoSchedule(on)); });

    m_note = kit::named(new QLabel(this), "noteLabel", QStringLiteral("Note"));
    m_note->setFont(kit::font(font(), kit::FontRole::subheadline));
    m_note->setStyleSheet(kit::errorStyle);
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note->hide();

    // Filled before the first addRowButtons call below, because each RowButtons copies the actions
    // when it is built and would otherwise keep empty ones.
    m_rowActions.load = [this](const Uuid& id) { loadLine(id); };
    m_rowActions.change = [this](const Uuid& id) { changeLine(id); };
    m_rowActions.duplicate = [this](const Uuid& id) { duplicateLine(id); };
    m_rowActions.remove = [this](const Uuid& id) { removeLine(id); };
    m_list = kit::named(new QTableView(this), "lineList", QStringLiteral("Lines"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the parent given here is what deletes it.
    m_list->setItemDelegate(new LineDelegate(m_list));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    // With overwriting off, a drop is meant to insert between rows, not to replace the cells under
    // it. InternalMove accepts drags from this list alone.
    m_list->setDragDropOverwriteMode(false);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    // Cells are not edited in place, which leaves the double click free to open the line editor.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->hide();
    // Rows have one fixed height, so the height in the delegate's size hint does not decide it.
    // The hint's width still counts for the length column, which is sized to its contents.
    m_list->verticalHeader()->setDefaultSectionSize(lineRowHeight(font()));
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* columns = m_list->horizontalHeader();
    columns->setSectionResizeMode(RunningOrderModel::statusColumn, QHeaderView::Fixed);
    // Once paint has taken 4 off each side, 28 leaves 20 pixels, the largest symbol it draws.
    columns->resizeSection(RunningOrderModel::statusColumn, 28);
    columns->setSectionResizeMode(RunningOrderModel::titleColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(RunningOrderModel::lengthColumn, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(RunningOrderModel::actionsColumn, QHeaderView::ResizeToContents);
    // Delete and Backspace remove the selected lines, as one step of the history.
    m_list->installEventFilter(new kit::DeleteKeyFilter(this, [this] {
        // The rows are gathered before the removal starts, because the selection changes as rows
        // go.
        std::set<std::int64_t> rows;
        for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
            rows.insert(index.row());
        removeRows(rows);
    }));
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The actions column is left out so that a double click beside its buttons does not open
        // the editor.
        if (index.isValid() && index.column() != RunningOrderModel::actionsColumn)
            changeLine(m_model->line(index.row()).id);
    });
    // These connections come after setModel, so the list's own slots run first and it knows the
    // new rows before buttons are put in them. A reset drops the widgets in the cells, so the
    // buttons are made again for the whole model; dataChanged just renames them.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { addRowButtons(first, last); });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { addRowButtons(0, m_model->rowCount() - 1); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { nameRowButtons(from.row(), to.row()); });

    m_footer = kit::named(new QLabel(this), "footerLabel", QStringLiteral("Total"));
    m_hint = kit::named(
        new QLabel(QStringLiteral("A CSV file needs two columns: the title, then the time (10 or 7:30). "
                                  "Optional: speaker, notes, planned start."),
                   this),
        "hintLabel", QStringLiteral("Hint"));
    m_hint->setFont(kit::font(font(), kit::FontRole::subheadline));
    m_hint->setWordWrap(true);

    m_report = new TimingReport(store, this);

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
    column->addWidget(m_report, 1);

    // arrange reads layout(), so it must come after the column is made. The signals connected
    // above tell of later changes only, so rows already in the model get their buttons here, and
    // refresh is run once by hand.
    arrange();
    addRowButtons(0, m_model->rowCount() - 1);
    connect(&store, &Store::stateChanged, this, &RunningOrderView::refresh);
    refresh();
}

// The sentence stays until the next call. An empty one hides the label, so it takes no room in the
// column.
void RunningOrderView::setNote(const QString& note) {
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void RunningOrderView::refresh() {
    const TimerState& state = m_store.state();
    {
        // setChecked emits toggled when the value changes, which would send the state just
        // received back to the store as a new command.
        QSignalBlocker a(m_autoNext), b(m_autoSchedule);
        m_autoNext->setChecked(state.autoNext);
        m_autoSchedule->setChecked(state.autoSchedule);
    }
    // Footer and hint take turns: the total shows once there is a line, the CSV hint while there
    // is none. Export is off for an empty list.
    const bool empty = state.segments.empty();
    m_export->setEnabled(!empty);
    // Summed in 64 bits and in seconds: lines of 600 and 450 give 1050, which TimeText::split
    // turns into the text shown.
    std::int64_t total = 0;
    for (const Segment& line : state.segments)
        total += line.seconds;
    m_footer->setText(QStringLiteral("%1 lines, %2 in total. Drag lines to reorder.")
                          .arg(state.segments.size())
                          .arg(text(TimeText::split(total))));
    m_footer->setVisible(!empty);
    m_hint->setVisible(empty);
}

// Both ends of the range are included. An empty model passes 0 and -1, so the loop does not run.
// The id is read once, here, and stays with the widget whatever row the line later has.
void RunningOrderView::addRowButtons(int first, int last) {
    for (int row = first; row <= last; ++row) {
        const QModelIndex cell = m_model->index(row, RunningOrderModel::actionsColumn);
        // A cell that has buttons keeps them; setIndexWidget would delete the old widget and put
        // the new one in its place.
        if (!cell.isValid() || m_list->indexWidget(cell))
            continue;
        auto* buttons = new RowButtons(m_rowActions, m_model->line(row).id, m_list);
        m_list->setIndexWidget(cell, buttons);
    }
    nameRowButtons(first, last);
}

// The range is cut to the rows that exist, and rows without buttons are passed over. dynamic_cast
// is used because RowButtons has no Q_OBJECT, which qobject_cast needs.
void RunningOrderView::nameRowButtons(int first, int last) {
    for (int row = std::max(0, first); row <= last && row < m_model->rowCount(); ++row)
        if (auto* buttons = dynamic_cast<RowButtons*>(
                m_list->indexWidget(m_model->index(row, RunningOrderModel::actionsColumn))))
            buttons->name(text(m_model->line(row).title));
}

// Until this is called, edits made here run straight on the store and leave no step behind. The
// model is given the same history, so both can record into one list of steps.
void RunningOrderView::setHistory(RunningOrderHistory* history) {
    m_history = history;
    m_model->setHistory(history);
    connect(history, &RunningOrderHistory::refused, this,
            [this] { setNote(QString::fromUtf8(noRoomToUndoMessage)); });
}

// Callers pass lambdas that capture locals by reference and read a result straight afterwards, so
// the edit has to run before this returns.
void RunningOrderView::record(const QString& text, const std::function<void()>& edit) {
    if (m_history)
        m_history->record(text, edit);
    else
        edit();
}

void RunningOrderView::addLine() {
    const std::string title = m_title->text().toStdString();
    const auto seconds = Rundown::seconds(m_time->text().toStdString());
    // The title is trimmed for the test alone; the line keeps it as typed. A title of spaces or
    // tabs, a time that does not parse and a time of zero or less are refused, and the fields keep
    // their text.
    if (trimSpacesAndTabs(title).empty() || !seconds || *seconds <= 0) {
        setNote(QString::fromLatin1(addLineMessage));
        return;
    }
    Segment line;
    line.title = title;
    line.seconds = *seconds;
    line.speaker = m_speaker->text().toStdString();
    // Starts as done, so the sentence below appears only if the store answers full. The line is
    // moved away inside the edit and must not be used after record.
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
    // Focus goes back to the title so that the next line can be typed at once, even after a click
    // on Add.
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
        // The view may be gone by the time the preview answers or the import ends, so both
        // callbacks hold a QPointer and stop when it is null.
        if (!view)
            return;
        // The present lines are taken as the import starts, because by the time the second
        // callback runs the store may already hold the new ones.
        view->m_store.importFile(
            path,
            [view, before = view->m_store.state().segments.items()](bool added, const QString& message) {
                if (!view)
                    return;
                // The change has been made by now, so the history is given the earlier lines with
                // recordDone instead of an edit to run. An import that added nothing makes no step
                // but still shows its message.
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

// Command::load takes a row while the button knows an id, so the row is looked up at the moment of
// the click. A negative row means the line is gone, and nothing is sent. Loading does not go
// through record, so it makes no step to undo.
void RunningOrderView::loadLine(const Uuid& id) {
    const int row = m_model->rowOf(id);
    if (row >= 0)
        m_store.send(Command::load(row));
}

void RunningOrderView::changeLine(const Uuid& id) {
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    // One editor at a time: an editor still open is rejected before the next is made.
    if (m_editor)
        m_editor->reject();
    auto* editor = new LineEditor(
        m_model->line(row), [this](const Segment& edited) { saveLine(edited); },
        [this] { return m_store.now(); }, this);
    // The editor deletes itself when closed, which sets the QPointer m_editor to null, so the test
    // above does not meet a dangling pointer. open returns at once, and an edited line arrives
    // later through saveLine.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    editor->open();
}

// The id goes straight to the store with no row looked up here. An outcome other than full passes
// without a note.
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

// Rows become ids first, since a row number stops being right once a line above it goes. Rows out
// of range are skipped: with 5 lines, {1, 9} leaves one id and the step is called "Remove a line",
// while {1, 3} gives "Remove 2 lines". When no id is left, no step is recorded.
void RunningOrderView::removeRows(const std::set<std::int64_t>& rows) {
    std::vector<Uuid> ids;
    for (std::int64_t row : rows)
        if (row >= 0 && row < m_model->rowCount())
            ids.push_back(m_model->line(int(row)).id);
    if (ids.empty())
        return;
    // This local hides the text function of this file for the rest of the method.
    const QString text =
        ids.size() == 1 ? QStringLiteral("Remove a line") : QStringLiteral("Remove %1 lines").arg(ids.size());
    record(text, [&] { m_store.removeLines(ids); });
}

void RunningOrderView::saveLine(const Segment& edited) {
    // A line removed while the editor was open stays removed.
    record(QStringLiteral("Change a line"), [&] { m_store.replaceLine(edited); });
}

void RunningOrderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// One row for the form and for the file buttons when they fit the width, two when they do not.
void RunningOrderView::arrange() {
    // The width the two grids can use: the widget's contents less the margins of the outer layout.
    const int width =
        contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    const int gap = m_formGrid->horizontalSpacing();
    // The time field is as wide as its hint ("Minutes, or 7:30") at the font in use, and no wider.
    const int timeWidth = m_time->fontMetrics().horizontalAdvance(m_time->placeholderText()) + 16;
    // Compared first, so a resize at an unchanged font leaves the field's limit alone.
    if (m_time->maximumWidth() != timeWidth)
        m_time->setMaximumWidth(timeWidth);
    // The least width for one row. Title and speaker count for at least 140 and 120, the time
    // field for no more than its limit. With size hints of 130, 110, 125 and 80, a limit of 110
    // and gaps of 6 this is 140 + 120 + 110 + 80 + 18 = 468, so a width of 467 gives two rows.
    const int formWidth =
        std::max(140, m_title->sizeHint().width()) + std::max(120, m_speaker->sizeHint().width()) +
        std::min(timeWidth, m_time->sizeHint().width()) + m_add->sizeHint().width() + 3 * gap;
    const int formArrangement = width >= formWidth ? 1 : 2;
    // The stored arrangement starts at -1, so the first call fills the grid. Later calls rebuild
    // it when the number of rows changes, not at each resize.
    if (formArrangement != m_formArrangement) {
        m_formArrangement = formArrangement;
        for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_speaker),
                           static_cast<QWidget*>(m_time), static_cast<QWidget*>(m_add)})
            m_formGrid->removeWidget(w);
        // The grid keeps its stretches when widgets leave. Without this, the 2 given to the
        // speaker's column would stay on column 1, which holds the time field in the two-row form.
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
            // The title spans the three columns of the row below it, and the stretch on column 0
            // gives the spare width to the speaker field.
            m_formGrid->addWidget(m_title, 0, 0, 1, 3);
            m_formGrid->addWidget(m_speaker, 1, 0);
            m_formGrid->addWidget(m_time, 1, 1);
            m_formGrid->addWidget(m_add, 1, 2);
            m_formGrid->setColumnStretch(0, 1);
        }
    }
    // Decided apart from the form, so one grid may have two rows while the other has one. Hints of
    // 140, 130 and 210 with gaps of 6 need 492.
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
            // Column 3 holds no widget. Its stretch takes the spare width, so the buttons and the
            // switch stay together at the left. In two rows column 2 does this, under the end of
            // the switch's span.
            m_fileGrid->setColumnStretch(3, 1);
        } else {
            m_fileGrid->addWidget(m_autoNext, 1, 0, 1, 3);
            m_fileGrid->setColumnStretch(2, 1);
        }
    }
}

} // namespace velmora
