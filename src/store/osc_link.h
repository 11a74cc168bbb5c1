#pragma once
// The seam between the Store and its OSC endpoint: the OSC settings kept in the user-defaults store
// (off by default), the endpoint opened and reopened from them, commands carried to the Store's
// thread like the browsers' ones, and the timer's status sent to every target on every change, once
// a second while the timer runs and every five seconds while it stands, with one cue message
// whenever the phase moves on. Everything here runs on the Store's thread.

#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "remote/osc_messages.h"
#include "remote/osc_server.h"

class QSettings;

namespace velmora {

class Store;

struct OscSettings {
    bool enabled = false;
    quint16 port = defaultOscPort;
    QStringList targets; // "HOST:PORT", at most eight

    friend bool operator==(const OscSettings&, const OscSettings&) = default;
};

// The keys in Velmora.conf; values that cannot be read take their defaults.
OscSettings readOscSettings(QSettings& defaults);
void writeOscSettings(QSettings& defaults, const OscSettings& settings);
// The targets of a list, in order; `bad` receives the entries that are not HOST:PORT.
std::vector<OscTarget> oscTargets(const QStringList& texts, QStringList* bad = nullptr);

class OscLink : public QObject {
    Q_OBJECT
public:
    OscLink(Store& store, QSettings& defaults, bool loopbackOnly, QObject* parent = nullptr);
    ~OscLink() override;

    const OscSettings& settings() const { return m_settings; }
    // Saves the settings and opens the endpoint again from them.
    void setSettings(const OscSettings& settings);
    // The port OSC listens on, 0 while it does not.
    quint16 port() const { return m_server ? m_server->port() : 0; }
    // A sentence for the operator: off, listening on which port, or why it cannot.
    QString condition() const { return m_condition; }

    // Sends the status now if it changed, or if its interval has passed.
    void publish();

signals:
    void conditionChanged();

private:
    void reopen();

    Store& m_store;
    QSettings& m_defaults;
    const bool m_loopbackOnly;
    OscSettings m_settings;
    std::unique_ptr<OscServer> m_server;
    QString m_condition;
    QTimer m_ticker;
    std::optional<OscStatus> m_lastSent;
    double m_lastSentAt = 0;
    std::optional<Phase> m_lastPhase;
};

} // namespace velmora
