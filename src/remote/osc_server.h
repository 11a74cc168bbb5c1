#pragma once
// The OSC endpoint for show-control desks: one UDP socket bound like the HTTP server (every
// interface, or 127.0.0.1 only), read on a thread of its own, and used to send the timer's status
// to up to eight targets. Every command must present the control code; a wrong one counts toward
// the same lock-out as the HTTP routes, per sender address (the UDP source address, which a sender
// on the same network could forge). Destroying the server stops its thread; no handler runs after
// the destructor has returned.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include "engine/command.h"
#include "remote/remote_api.h"

namespace velmora {

// The UDP port OSC listens on unless the operator picks another.
inline constexpr std::uint16_t defaultOscPort = 8787;
inline constexpr std::size_t mostOscTargets = 8;

struct OscTarget {
    std::string host;
    std::uint16_t port = 0;

    std::string text() const; // "host:port", "[v6]:port"
    friend bool operator==(const OscTarget&, const OscTarget&) = default;
};

// "HOST:PORT", with an IPv6 address in brackets; none for anything else (no port, port 0, spaces).
std::optional<OscTarget> oscTargetFromText(std::string_view text);

class OscServer {
public:
    struct Handlers {
        // The control-code check, shared with the HTTP routes; called on the server's thread.
        std::function<RemoteAPI::Access(const std::optional<std::string>& code, std::string_view client,
                                        double now)>
            accepts;
        // Each accepted command, on the server's thread: hand it to your own thread.
        std::function<void(const Command&)> onCommand;
        std::function<double()> clock; // seconds since 1970; empty: the wall clock
    };

    // Binds `port` and starts reading; none, with `problem` set to a sentence for the operator,
    // when the port cannot be bound. Targets are looked up on the server's thread.
    static std::unique_ptr<OscServer> open(std::uint16_t port, bool loopbackOnly,
                                           std::vector<OscTarget> targets, Handlers handlers,
                                           std::string& problem);
    ~OscServer();
    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // Sends each packet to every target whose address is known; from any thread, never blocks.
    void send(const std::vector<std::string>& packets);

private:
    OscServer(int socket, std::uint16_t port, std::vector<OscTarget> targets, Handlers handlers);
    void run();
    void resolveTargets(bool numericOnly);
    void received(std::string_view packet, const sockaddr_storage& from);

    int m_socket = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    const std::vector<OscTarget> m_targets;
    Handlers m_handlers;
    std::mutex m_lock; // guards m_addresses
    std::vector<sockaddr_storage> m_addresses;
    std::thread m_thread;
};

} // namespace velmora
