#include "platform/keep_awake_dbus.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>

#include "inhibit_stand_in.h"
#include "support/event_loop.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::pumpFor;
using test::pumpUntil;
using testing::InhibitService;
using testing::InhibitStandIn;

const std::string reason = "A stage timer is running";
// Replies on a private local bus take well under a millisecond; this is ample to see a late call.
constexpr auto settleTime = 200ms;

class KeepAwakeDBusTest : public ::testing::Test {
protected:
    // The reference stays valid as more services are added, because the vector holds pointers; it
    // ends when m_standIns is cleared. The check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    InhibitStandIn& serve(const InhibitService& service) {
        m_standIns.push_back(std::make_unique<InhibitStandIn>(service));
        EXPECT_TRUE(m_standIns.back()->registered()) << service.label;
        return *m_standIns.back();
    }

    // Fixture members outlive the locals of a test body, so the services are still there when a
    // test's KeepAwakeDBus is destroyed.
    std::vector<std::unique_ptr<InhibitStandIn>> m_standIns;
};

// --- Which service is used ---------------------------------------------------------------------

struct ChoiceCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // In order of registration; entry i describes m_standIns[i], which isUsed and the trace labels
    // rely on.
    std::vector<const InhibitService*> present;
    // The members of `present` expected to receive an Inhibit call; those left out must receive
    // none.
    std::vector<const InhibitService*> used;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const ChoiceCase& row, std::ostream* out) {
    *out << row.name;
}

class KeepAwakeChoice : public KeepAwakeDBusTest, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    bool isUsed(const InhibitStandIn& standIn) const {
        for (std::size_t i = 0; i < m_standIns.size(); ++i)
            if (m_standIns[i].get() == &standIn)
                for (const InhibitService* used : GetParam().used)
                    if (used == GetParam().present[i])
                        return true;
        return false;
    }
};

TEST_P(KeepAwakeChoice, BeginTakesOneInhibitionFromTheFirstServiceAndEndReleasesIt) {
    for (const InhibitService* service : GetParam().present)
        serve(*service);
    KeepAwakeDBus awake(QDBusConnection::sessionBus());

    awake.begin(reason);
    // Waits only for the services that should be used. In the "NoService" row this holds at once,
    // and the settling time below does the real checking.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& standIn : m_standIns)
            if (isUsed(*standIn) && standIn->active() != 1)
                return false;
        return true;
    }));
    pumpFor(settleTime);
    for (const auto& standIn : m_standIns) {
        // standIn must be a reference to the vector's element: the index comes from its address,
        // which a copy would not share.
        SCOPED_TRACE(GetParam().present[&standIn - m_standIns.data()]->label);
        const int expected = isUsed(*standIn) ? 1 : 0;
        EXPECT_EQ(standIn->inhibitCalls(), expected);
        EXPECT_EQ(standIn->active(), expected);
        if (expected == 1) {
            EXPECT_EQ(standIn->lastReason().toStdString(), reason);
        }
    }

    awake.end();
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& standIn : m_standIns)
            if (standIn->active() != 0)
                return false;
        return true;
    }));
    // A second release would arrive in this time and count as stray, since its token is already
    // gone.
    pumpFor(settleTime);
    for (const auto& standIn : m_standIns) {
        SCOPED_TRACE(GetParam().present[&standIn - m_standIns.data()]->label);
        EXPECT_EQ(standIn->releases(), isUsed(*standIn) ? 1 : 0);
        EXPECT_EQ(standIn->strayReleases(), 0);
        EXPECT_EQ(standIn->inhibitCalls(), isUsed(*standIn) ? 1 : 0);
    }
}

// These take addresses only, so the table below does not depend on the descriptions in the other
// source file being initialized first. isUsed compares the same addresses.
const InhibitService* const portal = &testing::portalService;
const InhibitService* const screenSaver = &testing::screenSaverService;
const InhibitService* const screenSaverShortPath = &testing::screenSaverShortPathService;
const InhibitService* const power = &testing::powerService;
const InhibitService* const gnome = &testing::gnomeService;

// Several rows register the preferred service last, so a choice by order of appearance would fail.
// The screen saver and power manager are used together, giving two inhibitions for one begin().
// Without the screen saver the power manager is passed over, and gnome is used although it was
// registered second.
INSTANTIATE_TEST_SUITE_P(
    KeepAwakeDBus, KeepAwakeChoice,
    ::testing::Values(ChoiceCase{"PortalAlone", {portal}, {portal}},
                      ChoiceCase{"PortalBeforeAllOthers", {gnome, power, screenSaver, portal}, {portal}},
                      ChoiceCase{
                          "ScreenSaverWithPowerManager", {gnome, power, screenSaver}, {screenSaver, power}},
                      ChoiceCase{"ScreenSaverAlone", {screenSaver}, {screenSaver}},
                      ChoiceCase{"ScreenSaverOnShortPath", {screenSaverShortPath}, {screenSaverShortPath}},
                      ChoiceCase{"GnomeSessionManager", {gnome}, {gnome}},
                      ChoiceCase{"PowerManagerOnlyBesideScreenSaver", {power, gnome}, {gnome}},
                      ChoiceCase{"NoService", {}, {}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

// --- What is asked for -------------------------------------------------------------------------

TEST_F(KeepAwakeDBusTest, InhibitCallsNameTheApplicationAndStopIdleAndSuspend) {
    struct Row {
        const InhibitService* service;
        QString application;
        qint64 flags; // -1: the call takes no flags
    };
    // The portal row expects an empty application because its Inhibit call carries none, and
    // readInhibit leaves that field blank.
    const Row rows[] = {{portal, QString(), 12},
                        {screenSaver, QStringLiteral("Velmora"), -1},
                        {gnome, QStringLiteral("Velmora"), 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.service->label);
        // Takes the previous row's service off the bus. Were the portal still there, it would be
        // chosen ahead of the screen saver in the second row.
        m_standIns.clear();
        InhibitStandIn& standIn = serve(*row.service);
        KeepAwakeDBus awake(QDBusConnection::sessionBus());
        awake.begin(reason);
        ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 1; }));
        EXPECT_EQ(standIn.lastApplication().toStdString(), row.application.toStdString());
        EXPECT_EQ(standIn.lastReason().toStdString(), reason);
        EXPECT_EQ(standIn.lastFlags(), row.flags);
        awake.end();
        ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 0; }));
    }
}

// --- Repeated and racing calls -----------------------------------------------------------------

TEST_F(KeepAwakeDBusTest, TenSettledBeginEndPairsLeaveNothingHeld) {
    InhibitStandIn& standIn = serve(testing::portalService);
    KeepAwakeDBus awake(QDBusConnection::sessionBus());
    for (int i = 0; i < 10; ++i) {
        awake.begin(reason);
        // No events run between the two calls, so the repeat arrives before the first has been
        // answered. It must not add a request: the test expects 10 calls in all, not 20.
        awake.begin(reason);
        ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 1; })) << "pair " << i;
        awake.end();
        // A repeated end() has nothing left to release; a second release call would show in
        // strayReleases().
        awake.end();
        ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 0; })) << "pair " << i;
    }
    pumpFor(settleTime);
    EXPECT_EQ(standIn.inhibitCalls(), 10);
    EXPECT_EQ(standIn.releases(), 10);
    EXPECT_EQ(standIn.strayReleases(), 0);
    // The total alone could hide an overlap; this shows that each inhibition was gone before the
    // next was granted.
    EXPECT_EQ(standIn.maxActive(), 1);
}

TEST_F(KeepAwakeDBusTest, TenBackToBackBeginEndPairsLeaveNothingHeld) {
    InhibitStandIn& screen = serve(testing::screenSaverService);
    InhibitStandIn& powerManager = serve(testing::powerService);
    KeepAwakeDBus awake(QDBusConnection::sessionBus());
    // Nothing is pumped inside the loop, so all twenty calls are made before any answer from the
    // bus is handled.
    for (int i = 0; i < 10; ++i) {
        awake.begin(reason);
        awake.end();
    }
    pumpFor(settleTime);
    for (const InhibitStandIn* standIn : {&screen, &powerManager}) {
        EXPECT_EQ(standIn->active(), 0);
        // One request that is released again is as acceptable as none; ten would mean that each
        // pair had asked for itself.
        EXPECT_LE(standIn->inhibitCalls(), 1);
        EXPECT_EQ(standIn->strayReleases(), 0);
    }
}

TEST_F(KeepAwakeDBusTest, EndBeforeTheInhibitReplyReleasesAsSoonAsItArrives) {
    InhibitStandIn& standIn = serve(testing::portalService);
    standIn.setMode(InhibitStandIn::Mode::hold);
    KeepAwakeDBus awake(QDBusConnection::sessionBus());

    // The stand-in runs on this thread: a begin() that waited for its reply would never return.
    awake.begin(reason);
    ASSERT_TRUE(pumpUntil([&] { return standIn.heldReplies() == 1; }));
    awake.end();
    pumpFor(settleTime);
    EXPECT_EQ(standIn.releases() + standIn.strayReleases(), 0);

    // Grants the held call although the client no longer wants it. The reply carries the token,
    // which the client must hand straight back.
    standIn.answerHeld();
    ASSERT_TRUE(pumpUntil([&] { return standIn.releases() == 1; }));
    pumpFor(settleTime);
    EXPECT_EQ(standIn.active(), 0);
    EXPECT_EQ(standIn.inhibitCalls(), 1);
    EXPECT_EQ(standIn.strayReleases(), 0);
}

TEST_F(KeepAwakeDBusTest, EndWhileServicesAreProbedAsksForNothing) {
    InhibitStandIn& standIn = serve(testing::gnomeService);
    KeepAwakeDBus awake(QDBusConnection::sessionBus());
    awake.begin(reason);
    // Called before any event runs, so the probe's answer finds nothing wanted. Unlike the
    // back-to-back test, not even one request is allowed here.
    awake.end();
    pumpFor(settleTime);
    EXPECT_EQ(standIn.inhibitCalls(), 0);
    EXPECT_EQ(standIn.active(), 0);
}

TEST_F(KeepAwakeDBusTest, BeginAgainBeforeTheReplyKeepsTheOneRequestInFlight) {
    InhibitStandIn& standIn = serve(testing::gnomeService);
    standIn.setMode(InhibitStandIn::Mode::hold);
    KeepAwakeDBus awake(QDBusConnection::sessionBus());

    awake.begin(reason);
    ASSERT_TRUE(pumpUntil([&] { return standIn.heldReplies() == 1; }));
    // The first request is still unanswered during both calls. When its reply comes the inhibition
    // is wanted again, so it must be kept, neither released nor asked for twice.
    awake.end();
    awake.begin(reason);
    // Set before the held reply goes out, so that a mistaken second request would be granted and
    // show as a second active inhibition.
    standIn.setMode(InhibitStandIn::Mode::answer);
    standIn.answerHeld();
    pumpFor(settleTime);
    EXPECT_EQ(standIn.inhibitCalls(), 1);
    EXPECT_EQ(standIn.active(), 1);
    EXPECT_EQ(standIn.releases(), 0);

    awake.end();
    ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 0; }));
    EXPECT_EQ(standIn.maxActive(), 1);
}

TEST_F(KeepAwakeDBusTest, RefusedInhibitionHoldsNothingAndTheNextBeginAsksAgain) {
    InhibitStandIn& standIn = serve(testing::screenSaverService);
    standIn.setMode(InhibitStandIn::Mode::refuse);
    KeepAwakeDBus awake(QDBusConnection::sessionBus());

    awake.begin(reason);
    ASSERT_TRUE(pumpUntil([&] { return standIn.inhibitCalls() >= 1; }));
    pumpFor(settleTime);
    // The refusal gave no token, so this end() must send no release; one would count as stray.
    awake.end();
    pumpFor(settleTime);
    EXPECT_EQ(standIn.active(), 0);
    EXPECT_EQ(standIn.strayReleases(), 0);

    // How often the client asks while it is refused is left open, so the count so far is the
    // baseline: the next begin() must add exactly one.
    const int refused = standIn.inhibitCalls();
    standIn.setMode(InhibitStandIn::Mode::answer);
    awake.begin(reason);
    ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 1; }));
    EXPECT_EQ(standIn.inhibitCalls(), refused + 1);
    awake.end();
    ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 0; }));
}

// --- Lifetime ----------------------------------------------------------------------------------

TEST_F(KeepAwakeDBusTest, DestructionReleasesWhatIsHeld) {
    InhibitStandIn& screen = serve(testing::screenSaverService);
    InhibitStandIn& powerManager = serve(testing::powerService);
    auto awake = std::make_unique<KeepAwakeDBus>(QDBusConnection::sessionBus());
    awake->begin(reason);
    // Both inhibitions must be granted first; otherwise the destruction would meet a pending
    // reply, which the next test covers.
    ASSERT_TRUE(pumpUntil([&] { return screen.active() == 1 && powerManager.active() == 1; }));

    awake.reset();
    ASSERT_TRUE(pumpUntil([&] { return screen.active() == 0 && powerManager.active() == 0; }));
    EXPECT_EQ(screen.releases(), 1);
    EXPECT_EQ(powerManager.releases(), 1);
}

TEST_F(KeepAwakeDBusTest, DestructionBeforeTheReplyReleasesWhenItArrives) {
    InhibitStandIn& standIn = serve(testing::portalService);
    standIn.setMode(InhibitStandIn::Mode::hold);
    auto awake = std::make_unique<KeepAwakeDBus>(QDBusConnection::sessionBus());
    awake->begin(reason);
    ASSERT_TRUE(pumpUntil([&] { return standIn.heldReplies() == 1; }));

    // The token does not exist until answerHeld runs, after the client's destruction, so the
    // release has to come from something that outlives the object.
    awake.reset();
    standIn.answerHeld();
    ASSERT_TRUE(pumpUntil([&] { return standIn.releases() == 1; }));
    EXPECT_EQ(standIn.active(), 0);
}

// --- Nothing to talk to ------------------------------------------------------------------------

TEST_F(KeepAwakeDBusTest, WithoutAnyServiceNothingHappensAndNothingWaits) {
    KeepAwakeDBus awake(QDBusConnection::sessionBus());
    QDeadlineTimer bound(1s);
    for (int i = 0; i < 3; ++i) {
        awake.begin(reason);
        pumpFor(50ms);
        awake.end();
    }
    // The loop pumps for about 150 ms, which leaves most of the second as slack; a begin() or
    // end() that blocked on a missing service would use it up.
    EXPECT_FALSE(bound.hasExpired());
    pumpFor(settleTime);

    // A service that appears later is used by the next begin().
    InhibitStandIn& standIn = serve(testing::gnomeService);
    awake.begin(reason);
    ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 1; }));
}

TEST_F(KeepAwakeDBusTest, ServiceAppearingWhileAnEarlierProbeIsInFlightIsUsed) {
    KeepAwakeDBus awake(QDBusConnection::sessionBus());
    awake.begin(reason);
    awake.end();
    // Registering waits for the bus but runs no events, so the probe's "no service" replies still wait.
    InhibitStandIn& standIn = serve(testing::gnomeService);
    // The first probe's "no service" replies are handled after this call and must not be taken as
    // its answer. The later count of 1 also rules out that both probes led to a request.
    awake.begin(reason);
    ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 1; }));
    pumpFor(settleTime);
    EXPECT_EQ(standIn.inhibitCalls(), 1);
    awake.end();
    ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 0; }));
}

TEST_F(KeepAwakeDBusTest, WithoutASessionBusNothingHappens) {
    // A portal is present on the real session bus, so a client that fell back to that bus would be
    // noticed in inhibitCalls().
    InhibitStandIn& standIn = serve(testing::portalService);
    const QString name = QStringLiteral("velmora-no-bus");
    {
        KeepAwakeDBus awake(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velmora-bus"), name));
        awake.begin(reason);
        pumpFor(settleTime);
        awake.end();
        // Left without an end(), so the destructor also runs with an inhibition wanted and no bus
        // to ask.
        awake.begin(reason);
    }
    pumpFor(settleTime);
    // Comes after the inner scope, once the client that uses this named connection is gone.
    QDBusConnection::disconnectFromBus(name);
    EXPECT_EQ(standIn.inhibitCalls(), 0);
}

TEST_F(KeepAwakeDBusTest, FactoryUsesTheSessionBus) {
    InhibitStandIn& standIn = serve(testing::gnomeService);
    std::unique_ptr<KeepAwake> awake = makeKeepAwake();
    awake->begin(reason);
    ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 1; }));
    awake->end();
    ASSERT_TRUE(pumpUntil([&] { return standIn.active() == 0; }));
}

} // namespace
} // namespace velmora
