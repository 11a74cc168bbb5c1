/*
 * Receives OSC commands over UDP and sends status packets through the same socket. open binds the
 * socket before the object exists, so a port problem is reported to the caller at once; the
 * constructor then starts the thread. On that thread run looks up the targets, waits for packets
 * and passes them to received, which checks the code of each command before handing it on. send
 * may run on other threads and shares the address list with the server's thread under m_lock.
 */
#include "remote/osc_server.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <asio/ip/address.hpp>

#include "remote/lan_server.h"
#include "remote/osc_messages.h"
#include "remote/peer_identity.h"
#include "remote/wall_clock.h"

namespace velmora {
namespace {

// More than a UDP datagram over IPv4 can carry, so no packet is cut short on reading.
constexpr std::size_t largestPacket = 65536;

} // namespace

std::string OscTarget::text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Splits at the last colon, so "[::1]:9000" gives host "::1" and port 9000, while "::1:9000" is
// refused because its host part still holds colons.
std::optional<OscTarget> oscTargetFromText(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view digits = text.substr(colon + 1);
    if (host.front() == '[') {
        // Fewer than three characters means nothing stands between the brackets.
        if (host.size() < 3 || host.back() != ']')
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt; // an IPv6 address needs its brackets
    }
    for (const char c : host)
        if (c <= ' ' || c == '/' || c == '[' || c == ']' || c == 0x7f)
            return std::nullopt;
    // Parsed into a type wider than the port, so 70000 is seen and refused instead of wrapping.
    // Comparing `end` refuses trailing text such as "9000x".
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port < 1 ||
        port > 65535)
        return std::nullopt;
    return OscTarget{std::string(host), std::uint16_t(port)};
}

std::unique_ptr<OscServer> OscServer::open(std::uint16_t port, bool loopbackOnly,
                                           std::vector<OscTarget> targets, Handlers handlers,
                                           std::string& problem) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) {
        problem = "OSC cannot listen: " + std::string(std::strerror(errno)) + ".";
        return nullptr;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Saved at once, because close may overwrite errno.
        const int error = errno;
        ::close(socket);
        if (error == EADDRINUSE)
            problem = "OSC cannot listen on port " + std::to_string(port) + ": another program uses it.";
        else if (error == EACCES)
            problem = "OSC cannot listen on port " + std::to_string(port) + ": only the system may use it.";
        else
            problem = "OSC cannot listen on port " + std::to_string(port) + ": " + std::strerror(error) + ".";
        return nullptr;
    }
    // With port 0 the system picks the port, so the one actually bound is read back for port().
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    // Targets beyond the first eight are dropped without setting `problem`.
    if (targets.size() > mostOscTargets)
        targets.resize(mostOscTargets);
    problem.clear();
    return std::unique_ptr<OscServer>(
        new OscServer(socket, ntohs(address.sin_port), std::move(targets), std::move(handlers)));
}

OscServer::OscServer(int socket, std::uint16_t port, std::vector<OscTarget> targets, Handlers handlers)
    : m_socket(socket)
    , m_port(port)
    , m_targets(std::move(targets))
    , m_handlers(std::move(handlers)) {
    if (!m_handlers.clock)
        m_handlers.clock = wallClock;
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    // Addresses given as numbers are known at once, so the first status reaches them; names are
    // looked up on the thread, where a slow name service holds up nobody.
    resolveTargets(true);
    // Started last, because run uses the handlers, the pipe and the address list prepared above.
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "velmora-osc");
        run();
    });
}

// The order matters: wake the thread, wait for it, then close. Closing first could leave the
// thread reading a descriptor number that has been reused elsewhere. It must not run on the
// server's own thread, for instance from a handler, since a thread cannot join itself.
OscServer::~OscServer() {
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_socket, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

// The lookups run without the lock because they can take long; only the finished list is swapped
// in under it. The second pass replaces the first pass's list entirely, and each target gets the
// first address found.
void OscServer::resolveTargets(bool numericOnly) {
    std::vector<sockaddr_storage> addresses;
    for (const OscTarget& target : m_targets) {
        addrinfo hints{};
        hints.ai_family = AF_INET; // the socket is IPv4, like the HTTP server
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(target.port);
        if (::getaddrinfo(target.host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
            continue; // a name that cannot be found gets nothing; the others still do
        sockaddr_storage address{};
        std::memcpy(&address, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof address));
        addresses.push_back(address);
        ::freeaddrinfo(found);
    }
    const std::lock_guard lock(m_lock);
    m_addresses = std::move(addresses);
}

// Works on a copy of the list, so the lock is not held while packets go out.
void OscServer::send(const std::vector<std::string>& packets) {
    std::vector<sockaddr_storage> addresses;
    {
        const std::lock_guard lock(m_lock);
        addresses = m_addresses;
    }
    for (const sockaddr_storage& address : addresses)
        for (const std::string& packet : packets)
            // A full send buffer or an unreachable target loses this status; the next one follows.
            ::sendto(m_socket, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in));
}

void OscServer::run() {
    // Names are looked up once, before the first read; packets arriving meanwhile wait in the
    // socket's buffer.
    resolveTargets(false);
    std::string buffer(largestPacket, '\0');
    for (;;) {
        pollfd wanted[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(wanted, m_wake[0] >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR)
            return;
        // Checked before the socket, so waiting packets do not delay the end of the thread.
        if (wanted[1].revents != 0)
            return;
        if (!(wanted[0].revents & POLLIN))
            continue;
        // Read what has arrived in one go, so that a burst costs one wake-up.
        for (int turn = 0; turn < 64; ++turn) {
            // The limit of 64 packets brings the loop back to poll, where a stop request is
            // noticed even under steady traffic; packets left over make poll return at once. The
            // length is reset each turn because recvfrom overwrites it.
            sockaddr_storage from{};
            socklen_t length = sizeof from;
            const ssize_t size = ::recvfrom(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &length);
            if (size < 0)
                break;
            try {
                received(std::string_view(buffer.data(), std::size_t(size)), from);
            } catch (...) {
                // A packet the owner fails on costs only that packet.
            }
        }
    }
}

// The sender's identity is worked out once per packet, but every command is checked with its own
// code, so a bundle of three commands calls `accepts` three times.
void OscServer::received(std::string_view packet, const sockaddr_storage& from) {
    const std::vector<OscCommand> commands = readOscPacket(packet);
    if (commands.empty())
        return;
    const std::string client = peerIdentity(from);
    for (const OscCommand& read : commands) {
        const double now = m_handlers.clock();
        // Without an `accepts` handler every command is refused.
        if (!m_handlers.accepts || m_handlers.accepts(read.code, client, now) != RemoteAPI::Access::accepted)
            continue;
        if (m_handlers.onCommand)
            m_handlers.onCommand(read.command);
    }
}

} // namespace velmora
