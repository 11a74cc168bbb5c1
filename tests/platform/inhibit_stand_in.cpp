/*
 * Plays one D-Bus inhibition service inside the test process. The constructor opens a bus
 * connection, registers a virtual object and claims the service name; calls then reach
 * handleMessage as the test pumps the event loop. A well-formed Inhibit call is counted and
 * recorded, then granted, held or refused according to the mode. Granting stores a token in
 * m_active, and the matching release call takes it out again. The portal's token is an object path
 * that is closed, while the other services use a number passed back as an argument.
 */
#include "inhibit_stand_in.h"

#include <algorithm>
#include <utility>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace velmora::testing {

const InhibitService portalService{"portal",
                                   "org.freedesktop.portal.Desktop",
                                   "/org/freedesktop/portal/desktop",
                                   "org.freedesktop.portal.Inhibit",
                                   "sua{sv}",
                                   ""};
const InhibitService screenSaverService{"screenSaver",
                                        "org.freedesktop.ScreenSaver",
                                        "/org/freedesktop/ScreenSaver",
                                        "org.freedesktop.ScreenSaver",
                                        "ss",
                                        "UnInhibit"};
const InhibitService screenSaverShortPathService{"screenSaverShortPath",
                                                 "org.freedesktop.ScreenSaver",
                                                 "/ScreenSaver",
                                                 "org.freedesktop.ScreenSaver",
                                                 "ss",
                                                 "UnInhibit"};
const InhibitService powerService{"power",
                                  "org.freedesktop.PowerManagement",
                                  "/org/freedesktop/PowerManagement/Inhibit",
                                  "org.freedesktop.PowerManagement.Inhibit",
                                  "ss",
                                  "UnInhibit"};
const InhibitService gnomeService{
    "gnome",    "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "susu",
    "Uninhibit"};

namespace {

QString nextConnectionName() {
    static int made = 0;
    return QStringLiteral("inhibit-stand-in-%1").arg(++made);
}

// The empty release method is the portal's only mark: any description without one is parsed,
// granted and released the portal's way.
bool isPortal(const InhibitService& service) {
    return QString::fromLatin1(service.releaseMethod).isEmpty();
}

struct Inhibition {
    QString application;
    QString reason;
    // Wider than the uint on the wire, so -1 can mean "no flags" without colliding with a real
    // value.
    qint64 flags = -1;
};

// Reads an "Inhibit" call whose signature was already checked.
Inhibition readInhibit(const InhibitService& service, const QDBusMessage& call) {
    const QVariantList args = call.arguments();
    // The a{sv} argument arrives still marshalled, so qdbus_cast has to unpack it; options without
    // a "reason" give an empty string.
    if (isPortal(service))
        return {{},
                qdbus_cast<QVariantMap>(args.at(2)).value(QStringLiteral("reason")).toString(),
                args.at(1).toUInt()};
    // Four arguments is the "susu" form, with the reason at 2 and the flags at 3; the value at 1
    // is not recorded. The "ss" form falls through.
    if (args.size() == 4)
        return {args.at(0).toString(), args.at(2).toString(), args.at(3).toUInt()};
    return {args.at(0).toString(), args.at(1).toString(), -1};
}

} // namespace

InhibitStandIn::InhibitStandIn(const InhibitService& service)
    : m_service(service)
    , m_connectionName(nextConnectionName())
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)) {
    // SubPath also brings the portal's request handles, which live below its object path, here.
    m_bus.registerVirtualObject(QString::fromLatin1(m_service.path), this, QDBusConnection::SubPath);
    // Claimed after the object is in place, so a client that sees the name owned can already reach
    // the object.
    m_bus.registerService(QString::fromLatin1(m_service.service));
}

InhibitStandIn::~InhibitStandIn() {
    // Releasing the name waits for the bus, so a later NameHasOwner no longer sees it.
    m_bus.unregisterService(QString::fromLatin1(m_service.service));
    m_bus.unregisterObject(QString::fromLatin1(m_service.path), QDBusConnection::UnregisterTree);
    // Destroying m_bus alone would leave the connection open, as QtDBus keeps it under its name
    // until told to drop it.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool InhibitStandIn::registered() const {
    return m_bus.isConnected() && m_bus.interface() != nullptr &&
           m_bus.interface()->registeredServiceNames().value().contains(
               QString::fromLatin1(m_service.service));
}

void InhibitStandIn::answerHeld() {
    // The list is emptied first, so each held call is answered once. The mode is not consulted:
    // these calls are granted even while it is still hold.
    const QVector<QDBusMessage> held = std::exchange(m_held, {});
    for (const QDBusMessage& call : held)
        grant(call);
}

QString InhibitStandIn::introspect(const QString&) const {
    return {};
}

bool InhibitStandIn::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString path = QString::fromLatin1(m_service.path);
    const QVariantList args = message.arguments();

    if (message.path() == path && message.interface() == QLatin1String(m_service.interface) &&
        message.member() == QLatin1String("Inhibit")) {
        // Checked before counting, so a malformed call never shows in inhibitCalls(), and
        // readInhibit can index the arguments without testing their number.
        if (message.signature() != QLatin1String(m_service.inhibitSignature)) {
            connection.send(
                message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("bad signature")));
            return true;
        }
        ++m_inhibitCalls;
        const Inhibition asked = readInhibit(m_service, message);
        m_lastApplication = asked.application;
        m_lastReason = asked.reason;
        m_lastFlags = asked.flags;
        switch (m_mode) {
        case Mode::answer:
            grant(message);
            break;
        case Mode::hold:
            // No reply goes out, so the caller's request stays pending; the stored message is what
            // answerHeld later builds the reply from.
            m_held.push_back(message);
            break;
        case Mode::refuse:
            // A refused call is counted and recorded like the others but leaves nothing in
            // m_active.
            connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refused")));
            break;
        }
        return true;
    }

    // Stays empty unless the message is a well-formed release, and an empty token is answered as
    // an unknown method.
    QString token;
    if (isPortal(m_service)) {
        // The path called is itself the token: Close on
        // "/org/freedesktop/portal/desktop/request/t1" releases the first grant.
        if (message.path().startsWith(path + QStringLiteral("/request/")) &&
            message.interface() == QLatin1String("org.freedesktop.portal.Request") &&
            message.member() == QLatin1String("Close") && message.signature().isEmpty())
            token = message.path();
    } else if (message.path() == path && message.interface() == QLatin1String(m_service.interface) &&
               message.member() == QLatin1String(m_service.releaseMethod) &&
               message.signature() == QLatin1String("u")) {
        token = QString::number(args.at(0).toUInt());
    }
    if (token.isEmpty()) {
        connection.send(
            message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        return true;
    }
    // A token can be removed once, so a second release of it counts as stray. Both get the same
    // reply, so only the counters tell them apart.
    if (m_active.remove(token) > 0)
        ++m_releases;
    else
        ++m_strayReleases;
    connection.send(message.createReply());
    return true;
}

// Serves immediate and held calls alike, so it replies through m_bus and reads the reason from the
// call again. The token stored must match what handleMessage derives from the release: number 3 is
// kept as "3", or as a path ending in "/request/t3" for the portal.
void InhibitStandIn::grant(const QDBusMessage& call) {
    const uint number = m_nextToken++;
    QVariant reply;
    QString token;
    if (isPortal(m_service)) {
        token = QString::fromLatin1(m_service.path) + QStringLiteral("/request/t%1").arg(number);
        reply = QVariant::fromValue(QDBusObjectPath(token));
    } else {
        token = QString::number(number);
        reply = QVariant::fromValue(number);
    }
    m_active.insert(token, readInhibit(m_service, call).reason);
    m_maxActive = std::max(m_maxActive, int(m_active.size()));
    m_bus.send(call.createReply(reply));
}

} // namespace velmora::testing
