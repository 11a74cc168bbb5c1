// The Store keeping a real desktop awake: commands through the Store, the D-Bus backend, and a
// stand-in inhibition service on the test's private session bus.
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "inhibit_stand_in.h"
#include "platform/keep_awake_dbus.h"
#include "store/store.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

void pumpFor(std::chrono::milliseconds time) {
    QDeadlineTimer deadline(time);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

TEST(StoreKeepAwakeOnTheBus, StartingInhibitsOncePausingReleasesAndPairsLeaveNothing) {
    for (const testing::InhibitService* service : {&testing::screenSaverService, &testing::portalService}) {
        SCOPED_TRACE(service->label);
        testing::InhibitStandIn standIn(*service);
        ASSERT_TRUE(standIn.registered());
        QTemporaryDir dir;
        QSettings settings(dir.filePath("Velmora.conf"), QSettings::IniFormat);
        Store::Services services;
        services.keepAwake = makeKeepAwake();
        services.tickAutomatically = false;
        Store store(dir.filePath("Velmora.json").toStdString(), settings, false, wallClock(),
                    std::move(services));

        store.send(Command::start());
        pumpFor(200ms);
        EXPECT_EQ(standIn.inhibitCalls(), 1);
        EXPECT_EQ(standIn.active(), 1);
        EXPECT_EQ(standIn.lastReason(), "A stage timer is running");
        store.send(Command::pause());
        pumpFor(200ms);
        EXPECT_EQ(standIn.active(), 0);

        for (int i = 0; i < 10; ++i) {
            store.send(Command::start());
            store.send(Command::pause());
        }
        pumpFor(300ms);
        EXPECT_EQ(standIn.active(), 0);
        EXPECT_LE(standIn.maxActive(), 1);
        EXPECT_EQ(standIn.strayReleases(), 0);

        store.send(Command::start());
        pumpFor(200ms);
        EXPECT_EQ(standIn.active(), 1);
    }
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
