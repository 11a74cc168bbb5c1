/*
 * Opens the OSC endpoint from the saved settings and feeds it the timer's status. reopen()
 * replaces the server whole and forgets what was sent; publish(), run by state changes, the ticker
 * and reopen() itself, compares the present status with the last one sent. Commands travel the
 * other way, from the server's handler through a queued call to the Store.
 */
#include "store/osc_link.h"

#include <QPointer>
#include <QSettings>

#include "remote/lan_server.h"
#include "store/store.h"

namespace velmora {
namespace {

const QString enabledKey = QStringLiteral("oscEnabled");
const QString portKey = QStringLiteral("oscPort");
const QString targetsKey = QStringLiteral("oscTargets");

// The status goes out four times a second at most when it changes, once a second while running.
constexpr int checkMilliseconds = 250;
constexpr double runningInterval = 1.0;
// While stopped, the unchanged status is sent again now and then, for a desk that starts later.
constexpr double idleInterval = 5.0;

} // namespace

OscSettings readOscSettings(QSettings& defaults) {
    OscSettings settings;
    settings.enabled = defaults.value(enabledKey, false).toBool();
    bool ok = false;
    const uint port = defaults.value(portKey, uint(defaultOscPort)).toUInt(&ok);
    // Read as a wide number first, so 70000 is seen to be out of range and gives the default
    // instead of wrapping to 4464.
    settings.port = ok && port >= 1 && port <= 65535 ? quint16(port) : defaultOscPort;
    settings.targets = defaults.value(targetsKey).toStringList();
    // Empty entries go before the list is cut, so they use up none of the allowed places.
    settings.targets.removeAll(QString());
    while (settings.targets.size() > qsizetype(mostOscTargets))
        settings.targets.removeLast();
    return settings;
}

void writeOscSettings(QSettings& defaults, const OscSettings& settings) {
    defaults.setValue(enabledKey, settings.enabled);
    defaults.setValue(portKey, uint(settings.port));
    defaults.setValue(targetsKey, settings.targets);
    defaults.sync();
}

std::vector<OscTarget> oscTargets(const QStringList& texts, QStringList* bad) {
    std::vector<OscTarget> targets;
    for (const QString& text : texts) {
        // A well-formed target past the limit also lands in `bad`, with its text as given, not
        // trimmed.
        auto target = oscTargetFromText(text.trimmed().toStdString());
        if (target && targets.size() < mostOscTargets)
            targets.push_back(std::move(*target));
        else if (bad)
            bad->append(text);
    }
    return targets;
}

OscLink::OscLink(Store& store, QSettings& defaults, bool loopbackOnly, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_defaults(defaults)
    , m_loopbackOnly(loopbackOnly)
    , m_settings(readOscSettings(defaults)) {
    connect(&store, &Store::stateChanged, this, &OscLink::publish);
    m_ticker.setInterval(checkMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &OscLink::publish);
    // The Store needs its state, clock and server in place by now: reopen() fetches the server
    // pointer and publishes at once.
    reopen();
}

OscLink::~OscLink() = default;

void OscLink::setSettings(const OscSettings& settings) {
    writeOscSettings(m_defaults, settings);
    // Read back rather than copied, so the reader's limits apply at once: port 0, for example,
    // becomes the default port.
    m_settings = readOscSettings(m_defaults);
    reopen();
}

void OscLink::reopen() {
    m_server.reset(); // its thread ends before the new socket binds the same port
    // With nothing remembered, the publish() below sends the full status to the new endpoint, but
    // no cue, since no phase change has been seen.
    m_lastSent.reset();
    m_lastPhase.reset();
    QString condition;
    if (!m_settings.enabled) {
        condition = QStringLiteral("OSC is off.");
    } else {
        OscServer::Handlers handlers;
        QPointer<Store> store(&m_store);
        // The server is the Store's and lives as long as it; the check shares its lock-out.
        LANServer* server = m_store.server();
        handlers.accepts = [server](const std::optional<std::string>& code, std::string_view client,
                                    double now) {
            return server ? server->accepts(code, client, now) : RemoteAPI::Access::refused;
        };
        handlers.onCommand = [store](const Command& command) {
            // Only posts the command: Store::send() changes the state without a lock, so it has to
            // run on the Store's own thread.
            QMetaObject::invokeMethod(
                store.data(),
                [store, command] {
                    if (store)
                        store->send(command);
                },
                Qt::QueuedConnection);
        };
        handlers.clock = wallClock; // the lock-out's clock, as for the HTTP routes
        std::string problem;
        m_server = OscServer::open(m_settings.port, m_loopbackOnly, oscTargets(m_settings.targets),
                                   std::move(handlers), problem);
        if (m_server)
            condition = QStringLiteral("OSC listens on UDP port %1%2.")
                            .arg(m_server->port())
                            .arg(m_loopbackOnly ? QStringLiteral(" of this computer only") : QString());
        else
            condition = QString::fromStdString(problem);
    }
    if (m_server)
        m_ticker.start();
    else
        m_ticker.stop();
    // New targets on the same port leave the sentence as it was, so no signal goes out.
    if (condition != m_condition) {
        m_condition = condition;
        emit conditionChanged();
    }
    publish();
}

void OscLink::publish() {
    if (!m_server)
        return;
    const double now = m_store.now();
    const OscStatus status = oscStatus(m_store.state(), now);
    const double interval = status.running ? runningInterval : idleInterval;
    // After a send at 10.0 with the timer running, a check at 10.75 holds back an unchanged status
    // and one at 11.0 sends it.
    const bool due = !(now - m_lastSentAt < interval);
    if (m_lastPhase && *m_lastPhase != status.phase)
        m_server->send({oscCuePacket(status.phase)});
    // Stored before the early return, so a held-back status cannot make the same cue go out twice.
    m_lastPhase = status.phase;
    if (m_lastSent == status && !due)
        return;
    m_server->send(oscStatusPackets(status));
    m_lastSent = status;
    m_lastSentAt = now;
}

} // namespace velmora
