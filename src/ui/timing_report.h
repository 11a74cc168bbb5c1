#pragma once
// The timing report under the running order: every finished line, newest first, with the time it
// took, its planned time and the difference, and "Clear the report". Shown only while there is
// something in it.

#include <QWidget>

#include "engine/timer_state.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velmora {

class Store;

class TimingReport final : public QWidget {
    Q_OBJECT

public:
    explicit TimingReport(Store& store, QWidget* parent = nullptr);

private:
    void refresh();

    Store& m_store;
    QLabel* m_heading;
    QTreeWidget* m_list;
    QPushButton* m_clear;
    SharedList<LogEntry> m_shownLog;
    bool m_shown = false;
};

} // namespace velmora
