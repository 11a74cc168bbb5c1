#pragma once
// The running-order tab: adding lines by hand, importing and exporting spreadsheets, the automatic
// advance and planned-start switches, the list of lines (load, change, duplicate, remove, drag to
// reorder, Delete on the selected rows), its total, and the timing report. Every edit of the lines
// goes through the Store's running-order edits (and so into the history); switches and the report go
// through commands.
// Row buttons and the line editor find their line by id when they act, never by a remembered row.
// The rows' painting and buttons are in running_order_rows, the report in timing_report.

#include <functional>
#include <set>

#include <QPointer>
#include <QWidget>

#include "engine/timer_state.h"
#include "ui/line_editor.h"
#include "ui/running_order_rows.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace velmora {

class FileDialogs;
class RunningOrderHistory;
class RunningOrderModel;
class Store;
class TimingReport;

class RunningOrderView : public QWidget {
    Q_OBJECT

public:
    RunningOrderView(Store& store, FileDialogs& dialogs, QWidget* parent = nullptr);

    RunningOrderModel* model() const { return m_model; }
    // Keeps every edit made here (add, remove, duplicate, change, move, import) for undo and redo.
    void setHistory(RunningOrderHistory* history);
    QTableView* list() const { return m_list; }
    // The open line editor, if any.
    LineEditor* editor() const { return m_editor; }

    // The actions of the row buttons, by line id (nothing happens when the line is gone).
    void loadLine(const Uuid& id);
    void changeLine(const Uuid& id);
    void duplicateLine(const Uuid& id);
    void removeLine(const Uuid& id);
    // The line editor's save action: replaces the line with the same id, if it still exists.
    void saveLine(const Segment& edited);
    // Removes the given rows in one change.
    void removeRows(const std::set<std::int64_t>& rows);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addLine();
    void record(const QString& text, const std::function<void()>& edit);
    void importList();
    void exportList();
    void setNote(const QString& note);
    void refresh();
    void arrange();
    void addRowButtons(int first, int last);
    void nameRowButtons(int first, int last);

    Store& m_store;
    FileDialogs& m_dialogs;
    RunningOrderModel* m_model;
    RunningOrderHistory* m_history = nullptr;
    QPointer<LineEditor> m_editor;

    QGridLayout* m_formGrid;
    QGridLayout* m_fileGrid;
    QLineEdit* m_title;
    QLineEdit* m_speaker;
    QLineEdit* m_time;
    QPushButton* m_add;
    QPushButton* m_import;
    QPushButton* m_export;
    QCheckBox* m_autoNext;
    QCheckBox* m_autoSchedule;
    QLabel* m_note;
    QTableView* m_list;
    QLabel* m_footer;
    QLabel* m_hint;
    TimingReport* m_report;
    RowActions m_rowActions;
    int m_formArrangement = -1;
    int m_fileArrangement = -1;
};

// The sentence for an add-line form that cannot make a line.
inline constexpr const char* addLineMessage = "Give a title and a time, such as 10 or 7:30.";
// The sentence when an export could not be written.
inline constexpr const char* exportFailedMessage = "That file could not be saved.";
// Add and Duplicate on a running order that holds as many lines as one may.
inline constexpr const char* fullMessage =
    "A running order holds at most 500 lines: remove one to add another.";
// An undo or redo that would bring back lines for which there is no longer room.
inline constexpr const char* noRoomToUndoMessage =
    "There is no room to bring those lines back: a running order holds at most 500 lines.";

} // namespace velmora
