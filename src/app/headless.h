#pragma once
// The headless mode: the timer, its state file, the control code and the LAN server with no window,
// for a small computer by the stage where browsers are both the display and the controls. Each time
// the join link or the server's problem changes, one line goes to standard output. When saving
// fails, the reason goes to standard error once, and one more line when saving works again.

#include <QObject>
#include <QString>

namespace velmora {

class Store;

// The line shown to the operator for the server's current condition; empty while there is none yet.
QString headlessStatusLine(const QString& link, quint16 port, const QString& problem, const QString& code);

// The line printed once saving works again after a problem.
inline constexpr const char* savingAgainLine = "Velmora saves the timer again.";

class HeadlessReporter : public QObject {
    Q_OBJECT
public:
    explicit HeadlessReporter(Store& store, QObject* parent = nullptr);

private:
    void report();
    void reportSaving();
    Store& m_store;
    QString m_last;
    QString m_lastSaveProblem;
};

} // namespace velmora
