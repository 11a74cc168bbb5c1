/*
 * Decides which port to try and when, without touching a socket or a clock. The caller carries out
 * each returned Next, reports an attempt's outcome through listened or failed, and calls wake when
 * the time asked for has come.
 */
#include "remote/port_cycle.h"

namespace velmora {

PortCycle::Next PortCycle::start(std::uint16_t port) {
    m_basePort = port;
    return freshCycle();
}

PortCycle::Next PortCycle::retryIfDown() {
    if (m_ready)
        return {};
    return freshCycle();
}

PortCycle::Next PortCycle::freshCycle() {
    m_tries = 0;
    m_sameTriedAgain = false;
    return attempt(m_basePort);
}

PortCycle::Next PortCycle::attempt(std::uint16_t port) {
    m_pending = Pending::nothing;
    m_ready = false;
    m_port = port;
    return {ServerStatus::starting(), port, std::nullopt};
}

PortCycle::Next PortCycle::listened(std::uint16_t bound) {
    m_pending = Pending::nothing;
    m_tries = 0;
    m_sameTriedAgain = false;
    m_ready = true;
    return {ServerStatus::ready(bound), std::nullopt, std::nullopt};
}

PortCycle::Next PortCycle::failed(Time now) {
    m_ready = false;
    ++m_tries;
    // From base port 65534 the cycle ends after four failures, two on each port, since no port
    // follows 65535.
    if (m_tries >= attemptsPerCycle || (m_port == 65535 && m_sameTriedAgain)) {
        m_pending = Pending::newCycle;
        m_pendingAt = now + m_delays.pause;
        return {ServerStatus::failed(), std::nullopt, m_pendingAt};
    }
    m_pending = Pending::attempt;
    // The flag alternates with each failure, so base port 8000 gives 8000, 8000, 8001, 8001.
    m_pendingPort = m_sameTriedAgain ? std::uint16_t(m_port + 1) : m_port;
    m_pendingAt = now + m_delays.retry;
    m_sameTriedAgain = !m_sameTriedAgain;
    return {std::nullopt, std::nullopt, m_pendingAt};
}

PortCycle::Next PortCycle::wake(Time now) {
    switch (m_pending) {
    case Pending::nothing:
        return {};
    case Pending::attempt:
        // A wake-up that comes early changes nothing and asks for the same time again.
        return now < m_pendingAt ? Next{std::nullopt, std::nullopt, m_pendingAt} : attempt(m_pendingPort);
    case Pending::newCycle:
        return now < m_pendingAt ? Next{std::nullopt, std::nullopt, m_pendingAt} : freshCycle();
    }
    return {};
}

} // namespace velmora
