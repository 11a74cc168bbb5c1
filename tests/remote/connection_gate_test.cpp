/*
 * Checks that ConnectionGate's count follows its tickets: admit() counts one in, and releasing or
 * destroying the ticket counts it out once. At the limit admit() returns a closed ticket.
 */
#include "remote/connection_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

TEST(ConnectionGate, AdmitsUpToItsLimitThenRefuses) {
    auto gate = ConnectionGate::create();
    std::vector<ConnectionGate::Ticket> tickets;
    for (int i = 0; i < 64; ++i) {
        tickets.push_back(gate->admit());
        ASSERT_FALSE(tickets.back().closed()) << i;
    }
    EXPECT_EQ(gate->open(), 64);
    // The refused ticket is destroyed here too and must not count out, so 64 stay open.
    EXPECT_TRUE(gate->admit().closed());
    EXPECT_EQ(gate->open(), 64);
    tickets.front().release();
    EXPECT_EQ(gate->open(), 63);
    EXPECT_FALSE(gate->admit().closed()); // admitted, then released again as the temporary ends
    EXPECT_EQ(gate->open(), 63);
}

TEST(ConnectionGate, ATicketCountsOutExactlyOnce) {
    auto gate = ConnectionGate::create(2);
    auto first = gate->admit();
    auto second = gate->admit();
    first.release();
    first.release();
    EXPECT_TRUE(first.closed());
    EXPECT_EQ(gate->open(), 1);

    ConnectionGate::Ticket moved = std::move(second);
    // Moving hands the count over: the source is closed, and releasing it changes nothing.
    EXPECT_TRUE(second.closed());
    second.release();
    EXPECT_EQ(gate->open(), 1);
    { const ConnectionGate::Ticket gone = std::move(moved); }
    EXPECT_EQ(gate->open(), 0);
}

TEST(ConnectionGate, TicketOutlivingItsOwnerStillCountsOut) {
    std::weak_ptr<ConnectionGate> watched;
    ConnectionGate::Ticket ticket;
    {
        auto gate = ConnectionGate::create();
        watched = gate;
        ticket = gate->admit();
    }
    // The ticket alone keeps the gate alive once its owner is gone; release() also gives up that
    // hold, so the gate then expires.
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(watched.lock()->open(), 1);
    ticket.release();
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace velmora
