// The Store keeping a real desktop awake: commands through the Store, the D-Bus backend, and a
// stand-in inhibition service on the test's private session bus.
#include <chrono>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSettings>

#include "inhibit_stand_in.h"
#include "platform/keep_awake_dbus.h"
#include "store/store.h"
#include "support/event_loop.h"
#include "support/temporary_home.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::pumpFor;
using test::pumpUntil;

TEST(StoreKeepAwakeOnTheBus, StartingInhibitsOncePausingReleasesAndPairsLeaveNothing) {
    for (const testing::InhibitService* service : {&testing::screenSaverService, &testing::portalService}) {
        SCOPED_TRACE(service->label);
        testing::InhibitStandIn standIn(*service);
        ASSERT_TRUE(standIn.registered());
        test::TemporaryHome home;
        ASSERT_TRUE(home.isValid());
        QSettings settings(home.filePath(u"Velmora.conf"_s), QSettings::IniFormat);
        Store::Services services;
        services.keepAwake = makeKeepAwake();
        services.tickAutomatically = false;
        Store store(home.filePath(u"Velmora.json"_s).toStdString(), settings, false, wallClock(),
                    std::move(services));

        store.send(Command::start());
        // The calls travel over the bus, so the test runs the event loop until the effect shows.
        // This is an assertion because the later checks mean little without a first inhibition.
        ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 1; }));
        pumpFor(200ms); // time for a second, stray call to arrive
        // Counts calls, not held inhibitions: a duplicate that was released again would leave
        // active() at 1 but show up here.
        EXPECT_EQ(standIn.inhibitCalls(), 1);
        EXPECT_EQ(standIn.active(), 1);
        EXPECT_EQ(standIn.lastReason(), u"A stage timer is running"_s);
        store.send(Command::pause());
        EXPECT_TRUE(pumpUntil([&] { return standIn.active() == 0; }));

        // The test does not run the event loop between these commands, so a pause can come before
        // the preceding start has been answered.
        for (int i = 0; i < 10; ++i) {
            store.send(Command::start());
            store.send(Command::pause());
        }
        pumpFor(300ms);
        EXPECT_EQ(standIn.active(), 0);
        // Overlapping inhibitions would raise this peak to two or more.
        EXPECT_LE(standIn.maxActive(), 1);
        EXPECT_EQ(standIn.strayReleases(), 0);

        // Checks that inhibiting still works after the burst; the store is then destroyed with the
        // timer running.
        store.send(Command::start());
        EXPECT_TRUE(pumpUntil([&] { return standIn.active() == 1; }));
    }
}

} // namespace
} // namespace velmora

// Has its own main because the event loop and D-Bus need Qt's application object before any test
// runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
