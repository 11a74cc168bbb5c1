#pragma once
// Keeps the session awake through the first inhibition service the desktop offers on the session bus:
// the desktop portal, else the screen saver (with the power manager beside it where that exists), else
// the GNOME session manager. Every bus call is asynchronous, so begin() and end() return at once. At
// most one inhibition is requested or held at any time; one granted after end() is released as soon as
// its reply arrives, also when the object is already gone.

#include <memory>
#include <string>

#include <QDBusConnection>

#include "store/keep_awake.h"

namespace velmora {

class KeepAwakeDBus final : public KeepAwake {
public:
    // A connection that is not connected (no session bus) makes every call do nothing.
    explicit KeepAwakeDBus(const QDBusConnection& bus);
    // Releases what is held; a request still in flight is released when its reply arrives.
    ~KeepAwakeDBus() override;
    KeepAwakeDBus(const KeepAwakeDBus&) = delete;
    KeepAwakeDBus& operator=(const KeepAwakeDBus&) = delete;

    void begin(const std::string& reason) override;
    void end() override;

private:
    class Session;
    std::shared_ptr<Session> m_session;
};

// The keep-awake facility of this desktop, over the session bus; one that does nothing when there is
// no QCoreApplication (QtDBus delivers its replies through the event loop).
std::unique_ptr<KeepAwake> makeKeepAwake();

} // namespace velmora
