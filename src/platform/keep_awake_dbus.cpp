#include "platform/keep_awake_dbus.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace velmora {
namespace {

const char* const applicationName = "Velmora";
// Flags of the portal and of the GNOME session manager: 4 stops suspending, 8 stops going idle.
constexpr uint suspendAndIdle = 4 | 8;

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString powerService = QStringLiteral("org.freedesktop.PowerManagement");
const QString gnomeService = QStringLiteral("org.gnome.SessionManager");

// One method call on the bus; a held inhibition is kept as the calls that give it back.
struct Call {
    QString service;
    QString path;
    QString interface;
    QString method;
    QVariantList arguments;

    QDBusMessage message() const {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(arguments);
        return m;
    }
};

// How one service is asked for an inhibition: "Inhibit" on the first of `paths` that answers.
struct Request {
    QString service;
    QStringList paths;
    QString interface;
    QVariantList arguments;
    // Called with the cookie of the reply; empty when the reply is a portal request handle to close.
    QString releaseMethod;
};

std::optional<Call> releaseFor(const Request& request, const QString& path, const QDBusMessage& reply) {
    const QVariantList arguments = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || arguments.size() != 1)
        return std::nullopt;
    const QVariant& value = arguments.front();
    if (request.releaseMethod.isEmpty()) {
        if (value.metaType() != QMetaType::fromType<QDBusObjectPath>())
            return std::nullopt;
        return Call{request.service,
                    value.value<QDBusObjectPath>().path(),
                    QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Close"),
                    {}};
    }
    if (value.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    return Call{request.service, path, request.interface, request.releaseMethod, {value}};
}

} // namespace

// Outlives the KeepAwakeDBus while replies are in flight, so that an inhibition granted after the
// owner is gone is still given back.
class KeepAwakeDBus::Session : public std::enable_shared_from_this<KeepAwakeDBus::Session> {
public:
    explicit Session(const QDBusConnection& bus)
        : m_bus(bus) {}

    void begin(const QString& reason) {
        if (m_wanted)
            return;
        m_wanted = true;
        m_reason = reason;
        // A request still in flight from before an end() serves this begin() too.
        if (m_busy) {
            m_askAgain = true;
            return;
        }
        if (m_bus.isConnected())
            probe();
    }

    void end() {
        if (!m_wanted)
            return;
        m_wanted = false;
        // While busy, settle() gives back whatever the replies grant.
        if (!m_busy)
            release();
    }

private:
    // Replies come through the event loop; a service that never answers is given up after the bus's
    // default timeout of 25 seconds, so m_busy always ends.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done) {
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                             done(finished->reply());
                             finished->deleteLater();
                         });
    }

    void probe() {
        m_busy = true;
        m_askAgain = false;
        const QStringList names{portalService, screenSaverService, powerService, gnomeService};
        auto outstanding = std::make_shared<qsizetype>(names.size());
        auto present = std::make_shared<QSet<QString>>();
        for (const QString& name : names) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
            message << name;
            call(message, [self = shared_from_this(), name, outstanding, present](const QDBusMessage& reply) {
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool())
                    present->insert(name);
                if (--*outstanding == 0)
                    self->choose(*present);
            });
        }
    }

    void choose(const QSet<QString>& present) {
        if (!m_wanted) {
            settle();
            return;
        }
        const QString app = QString::fromLatin1(applicationName);
        std::vector<Request> requests;
        if (present.contains(portalService)) {
            requests.push_back(
                {portalService,
                 {QStringLiteral("/org/freedesktop/portal/desktop")},
                 QStringLiteral("org.freedesktop.portal.Inhibit"),
                 {QString(), suspendAndIdle, QVariantMap{{QStringLiteral("reason"), m_reason}}},
                 {}});
        } else if (present.contains(screenSaverService)) {
            // Some desktops serve the interface on both paths, others on only one of them.
            requests.push_back(
                {screenSaverService,
                 {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")},
                 screenSaverService,
                 {app, m_reason},
                 QStringLiteral("UnInhibit")});
            // The screen saver alone may only keep the display on; the power manager stops suspending.
            if (present.contains(powerService))
                requests.push_back({powerService,
                                    {QStringLiteral("/org/freedesktop/PowerManagement/Inhibit")},
                                    QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                                    {app, m_reason},
                                    QStringLiteral("UnInhibit")});
        } else if (present.contains(gnomeService)) {
            requests.push_back({gnomeService,
                                {QStringLiteral("/org/gnome/SessionManager")},
                                gnomeService,
                                {app, 0U, m_reason, suspendAndIdle},
                                QStringLiteral("Uninhibit")});
        }
        if (requests.empty()) {
            settle();
            return;
        }
        auto outstanding = std::make_shared<std::size_t>(requests.size());
        for (Request& request : requests)
            inhibit(std::make_shared<const Request>(std::move(request)), 0, outstanding);
    }

    void inhibit(std::shared_ptr<const Request> request, qsizetype pathIndex,
                 std::shared_ptr<std::size_t> outstanding) {
        const QString path = request->paths.at(pathIndex);
        QDBusMessage message = QDBusMessage::createMethodCall(request->service, path, request->interface,
                                                              QStringLiteral("Inhibit"));
        message.setArguments(request->arguments);
        call(message, [self = shared_from_this(), request, pathIndex, outstanding,
                       path](const QDBusMessage& reply) {
            if (std::optional<Call> release = releaseFor(*request, path, reply)) {
                self->m_held.push_back(std::move(*release));
            } else if (reply.type() == QDBusMessage::ErrorMessage && pathIndex + 1 < request->paths.size()) {
                self->inhibit(request, pathIndex + 1, outstanding);
                return;
            }
            if (--*outstanding == 0)
                self->settle();
        });
    }

    void settle() {
        m_busy = false;
        if (!m_wanted)
            release();
        else if (m_held.empty() && m_askAgain)
            probe();
    }

    // The replies carry nothing we need, and a release that goes astray ends with our bus connection
    // anyway: the services drop the inhibitions of peers that leave the bus.
    void release() {
        for (const Call& undo : m_held)
            m_bus.send(undo.message());
        m_held.clear();
    }

    QDBusConnection m_bus;
    bool m_wanted = false;
    // Services are being probed or asked; while so, nothing new is asked for and nothing released.
    bool m_busy = false;
    // begin() came after an end() while busy: what is in flight may have been asked before a service
    // appeared, so if it grants nothing the services are probed once more.
    bool m_askAgain = false;
    QString m_reason;
    std::vector<Call> m_held;
};

KeepAwakeDBus::KeepAwakeDBus(const QDBusConnection& bus)
    : m_session(std::make_shared<Session>(bus)) {}

KeepAwakeDBus::~KeepAwakeDBus() {
    m_session->end();
}

void KeepAwakeDBus::begin(const std::string& reason) {
    m_session->begin(QString::fromStdString(reason));
}

void KeepAwakeDBus::end() {
    m_session->end();
}

std::unique_ptr<KeepAwake> makeKeepAwake() {
    if (QCoreApplication::instance() == nullptr)
        return std::make_unique<NoKeepAwake>();
    return std::make_unique<KeepAwakeDBus>(QDBusConnection::sessionBus());
}

} // namespace velmora
