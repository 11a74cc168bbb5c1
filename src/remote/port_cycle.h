#pragma once
// The server's choice of port as a plain state machine: it is told the time and the outcome of each
// listening attempt and answers what to report, which port to try now and when to be woken. Each
// port is tried twice, a retry delay apart, before the next one; a cycle is 40 attempts from the base
// port (fewer when the last port, 65535, has been tried twice), after which `failed` is reported and
// the next cycle begins at the base port after the failure pause. A listener that breaks enters the
// same procedure from its port. Each fresh cycle forgets any wake-up asked for before it.

#include <chrono>
#include <cstdint>
#include <optional>

#include "remote/default_port.h"

namespace velmora {

// The server's condition as reported to its owner.
struct ServerStatus {
    enum class Kind { ready, starting, waiting, failed };
    Kind kind = Kind::starting;
    std::uint16_t port = 0; // the bound port when ready, 0 otherwise

    static ServerStatus ready(std::uint16_t port) { return {Kind::ready, port}; }
    static ServerStatus starting() { return {Kind::starting, 0}; }
    static ServerStatus waiting() { return {Kind::waiting, 0}; }
    static ServerStatus failed() { return {Kind::failed, 0}; }

    friend bool operator==(const ServerStatus&, const ServerStatus&) = default;
};

class PortCycle {
public:
    using Time = std::chrono::steady_clock::time_point;

    static constexpr int attemptsPerCycle = 40;

    struct Delays {
        std::chrono::milliseconds retry{1000};  // between attempts within a cycle
        std::chrono::milliseconds pause{30000}; // after a whole cycle has failed
    };

    // What to do now, in this order: report, then listen; wake() is due at `wakeAt`.
    struct Next {
        std::optional<ServerStatus> report;
        std::optional<std::uint16_t> listen;
        std::optional<Time> wakeAt;

        friend bool operator==(const Next&, const Next&) = default;
    };

    explicit PortCycle(Delays delays)
        : m_delays(delays) {}

    // Begins a fresh cycle from `port` (0: any free port).
    Next start(std::uint16_t port);
    // Begins a fresh cycle from the base port, unless a listener is ready.
    Next retryIfDown();
    // The attempt on `port` listens; `bound` is the port it got.
    Next listened(std::uint16_t bound);
    // The attempt failed, or the listener that was ready broke.
    Next failed(Time now);
    // The wake-up asked for has come; one that a fresh cycle or a success has made stale does nothing.
    Next wake(Time now);

    bool ready() const { return m_ready; }
    std::uint16_t basePort() const { return m_basePort; }

private:
    enum class Pending { nothing, attempt, newCycle };

    Next freshCycle();
    Next attempt(std::uint16_t port);

    Delays m_delays;
    std::uint16_t m_port = defaultPort;     // of the latest attempt
    std::uint16_t m_basePort = defaultPort; // where every cycle starts
    int m_tries = 0;                        // failed attempts in this cycle
    bool m_sameTriedAgain = false;          // whether the next failure moves on to the next port
    bool m_ready = false;
    Pending m_pending = Pending::nothing;
    std::uint16_t m_pendingPort = 0;
    Time m_pendingAt{};
};

} // namespace velmora
