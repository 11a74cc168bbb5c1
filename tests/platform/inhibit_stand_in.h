#pragma once
// A stand-in for one inhibition service on the test's private session bus. It owns the service name on
// a bus connection of its own, answers "Inhibit" and its release call with the real signatures, and
// keeps count: inhibitions granted and still active, releases, releases of unknown tokens, and the
// most inhibitions ever active at once. Replies can be held back (to race them) or refused.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <QVector>

#include "support/qt_printing.h"

namespace velmora::testing {

// The name, object path and methods of one service, as the client is expected to call them.
struct InhibitService {
    const char* label;
    const char* service;
    const char* path;
    const char* interface;
    const char* inhibitSignature;
    const char* releaseMethod; // on the same path; empty: Close on the request handle the portal returned
};

extern const InhibitService portalService;
extern const InhibitService screenSaverService;
extern const InhibitService screenSaverShortPathService; // the same service on "/ScreenSaver" only
extern const InhibitService powerService;
extern const InhibitService gnomeService;

class InhibitStandIn final : public QDBusVirtualObject {
public:
    enum class Mode { answer, hold, refuse };

    explicit InhibitStandIn(const InhibitService& service);
    ~InhibitStandIn() override;
    InhibitStandIn(const InhibitStandIn&) = delete;
    InhibitStandIn& operator=(const InhibitStandIn&) = delete;

    // Whether the connection is up and owns the service name.
    bool registered() const;
    void setMode(Mode mode) { m_mode = mode; }
    // Grants every inhibition whose reply was held back, and sends the replies.
    void answerHeld();

    int inhibitCalls() const { return m_inhibitCalls; }
    int active() const { return int(m_active.size()); }
    int maxActive() const { return m_maxActive; }
    int releases() const { return m_releases; }
    int strayReleases() const { return m_strayReleases; }
    int heldReplies() const { return int(m_held.size()); }
    const QString& lastApplication() const { return m_lastApplication; }
    const QString& lastReason() const { return m_lastReason; }
    // The flags of the last "Inhibit" call; -1 for services that take none.
    qint64 lastFlags() const { return m_lastFlags; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void grant(const QDBusMessage& call);

    const InhibitService& m_service;
    QString m_connectionName;
    QDBusConnection m_bus;
    Mode m_mode = Mode::answer;
    QVector<QDBusMessage> m_held;
    QMap<QString, QString> m_active; // token → reason
    uint m_nextToken = 1;
    int m_inhibitCalls = 0;
    int m_maxActive = 0;
    int m_releases = 0;
    int m_strayReleases = 0;
    QString m_lastApplication;
    QString m_lastReason;
    qint64 m_lastFlags = -1;
};

} // namespace velmora::testing
