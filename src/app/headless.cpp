/*
 * Reports the Store's condition as console lines, the server's and OSC's on standard output and
 * saving trouble on standard error. The Store's signals carry no text here: each one makes a
 * report read the Store afresh, and the server and saving reports compare the result with the last
 * one they handled. Both also run once at construction, so a condition reached before the signals
 * were connected is still printed.
 */
#include "headless.h"

#include <cstdio>

#include "store/osc_link.h"
#include "store/store.h"

namespace velmora {

QString headlessStatusLine(const QString& link, quint16 port, const QString& problem, const QString& code) {
    // A problem outranks a link and a link outranks a bare port. With no problem, no link and port
    // 0 the line is empty, which report() prints as nothing.
    if (!problem.isEmpty())
        return problem;
    if (!link.isEmpty())
        return QStringLiteral("Open %1 on another device. Control code: %2").arg(link, code);
    if (port != 0)
        return QStringLiteral("Listening on port %1, but no network was found. Control code: %2")
            .arg(port)
            .arg(code);
    return {};
}

HeadlessReporter::HeadlessReporter(Store& store, QObject* parent)
    : QObject(parent)
    , m_store(store) {
    connect(&store, &Store::portChanged, this, &HeadlessReporter::report);
    connect(&store, &Store::addressChanged, this, &HeadlessReporter::report);
    connect(&store, &Store::serverProblemChanged, this, &HeadlessReporter::report);
    connect(&store, &Store::saveProblemChanged, this, &HeadlessReporter::reportSaving);
    if (OscLink* osc = store.osc()) {
        // Whether a desk can reach the timer over OSC, once at start and whenever that changes.
        auto reportOsc = [osc] {
            if (!osc->settings().enabled)
                return;
            std::fputs(osc->condition().toUtf8().constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
        connect(osc, &OscLink::conditionChanged, this, reportOsc);
        reportOsc();
    }
    report();
    reportSaving();
}

void HeadlessReporter::reportSaving() {
    const QString problem = m_store.saveProblem();
    // Both start empty, so a start without trouble prints nothing.
    if (problem == m_lastSaveProblem)
        return;
    const QString line = problem.isEmpty() ? QString::fromUtf8(savingAgainLine) : problem;
    m_lastSaveProblem = problem;
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void HeadlessReporter::report() {
    QString line = headlessStatusLine(m_store.link(), m_store.port(), m_store.serverProblem(),
                                      QString::fromStdString(m_store.code()));
    // An empty line leaves m_last alone, so the same condition returning after a gap is not
    // printed twice.
    if (line.isEmpty() || line == m_last)
        return;
    m_last = line;
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or file is buffered in blocks; unflushed, the line could wait there while
    // the event loop runs.
    std::fflush(stdout);
}

} // namespace velmora
