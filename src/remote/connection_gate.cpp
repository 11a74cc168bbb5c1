/*
 * Counts open connections by pairing each admit() with one ticket release; a ticket shares
 * ownership of its gate, so the counter still exists when the ticket lowers it.
 */
#include "remote/connection_gate.h"

#include <utility>

namespace velmora {

ConnectionGate::Ticket::Ticket(Ticket&& other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr)) {}

ConnectionGate::Ticket& ConnectionGate::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // Gives back the slot held so far; otherwise m_open would stay one too high.
        release();
        m_gate = std::exchange(other.m_gate, nullptr);
    }
    return *this;
}

void ConnectionGate::Ticket::release() {
    if (auto gate = std::exchange(m_gate, nullptr))
        --gate->m_open;
}

std::shared_ptr<ConnectionGate> ConnectionGate::create(int limit) {
    return std::shared_ptr<ConnectionGate>(new ConnectionGate(limit));
}

ConnectionGate::Ticket ConnectionGate::admit() {
    if (m_open >= m_limit)
        return Ticket();
    ++m_open;
    return Ticket(shared_from_this());
}

} // namespace velmora
