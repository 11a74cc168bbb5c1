#pragma once
// Helpers shared by the remote tests: readable printing of the layer's values, a blocking loopback
// client, port picking on 127.0.0.1 and a thread-safe log of the server's status reports.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "remote/http_request.h"
#include "remote/lan_server.h"

namespace velmora {

inline void PrintTo(const HTTPRequest& r, std::ostream* os) {
    *os << "{method=\"" << r.method << "\" path=\"" << r.path << "\" query={";
    for (const auto& [key, value] : r.query)
        *os << '"' << key << "\":\"" << value << "\" ";
    *os << "} body=\"" << r.body << "\"}";
}

inline void PrintTo(const HTTPRequest::Read& r, std::ostream* os) {
    switch (r.kind) {
    case HTTPRequest::Read::Kind::complete:
        *os << "complete ";
        PrintTo(r.request, os);
        return;
    case HTTPRequest::Read::Kind::incomplete:
        *os << "incomplete";
        return;
    case HTTPRequest::Read::Kind::invalid:
        *os << "invalid";
        return;
    }
}

inline void PrintTo(const LANServer::Step& s, std::ostream* os) {
    static const char* names[] = {"answer", "wait", "reject", "drop"};
    *os << names[int(s.kind)];
    if (s.kind == LANServer::Step::Kind::answer) {
        *os << ' ';
        PrintTo(s.request, os);
    }
}

inline void PrintTo(const LANServer::Status& s, std::ostream* os) {
    static const char* names[] = {"ready", "starting", "waiting", "failed"};
    *os << names[int(s.kind)];
    if (s.kind == LANServer::Status::Kind::ready)
        *os << '(' << s.port << ')';
}

namespace test {

// A TCP socket on 127.0.0.1 that talks plainly and never waits longer than its timeout.
class Client {
public:
    explicit Client(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{};
        tv.tv_sec = timeout.count() / 1000;
        tv.tv_usec = (timeout.count() % 1000) * 1000;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return m_connected; }

    // Sends everything it can; a peer that has gone away is not an error here.
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            bytes.remove_prefix(std::size_t(sent));
        }
    }
    void finishSending() { ::shutdown(m_fd, SHUT_WR); }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    enum class End { closed, reset, timedOut };
    struct Received {
        std::string bytes;
        End end;
    };
    // Reads until the server closes the connection (or resets it, or the timeout passes).
    Received readAll() {
        Received result{{}, End::closed};
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                result.bytes.append(chunk, std::size_t(n));
                continue;
            }
            if (n == 0)
                result.end = End::closed;
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                result.end = End::timedOut;
            else
                result.end = End::reset;
            return result;
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// One request on a fresh connection; the whole reply as received.
inline std::string exchange(std::uint16_t port, std::string_view request) {
    Client client(port);
    client.send(request);
    return client.readAll().bytes;
}

// A listening socket on 127.0.0.1 that keeps a port busy for as long as it lives.
class PortBlocker {
public:
    explicit PortBlocker(std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_fd, 16) == 0;
    }
    ~PortBlocker() { ::close(m_fd); }
    PortBlocker(const PortBlocker&) = delete;
    PortBlocker& operator=(const PortBlocker&) = delete;
    bool listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

inline bool portIsFree(std::uint16_t port) {
    return PortBlocker(port).listening();
}

// The first of `count` consecutive free ports, picked at random in 20000..59999.
inline std::uint16_t freePorts(int count = 1) {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(20000, 59999 - count);
    for (;;) {
        const auto first = std::uint16_t(pick(random));
        bool free = true;
        for (int i = 0; i < count && free; ++i)
            free = portIsFree(std::uint16_t(first + i));
        if (free)
            return first;
    }
}

// Everything the server reported through onStatus, in order.
class StatusLog {
public:
    std::function<void(const LANServer::Status&)> receiver() {
        return [this](const LANServer::Status& status) {
            {
                const std::lock_guard lock(m_mutex);
                m_statuses.push_back(status);
            }
            m_changed.notify_all();
        };
    }

    std::vector<LANServer::Status> statuses() const {
        const std::lock_guard lock(m_mutex);
        return m_statuses;
    }

    // Waits until a report of `kind` arrives; returns the reports up to and including it.
    std::optional<std::vector<LANServer::Status>>
    waitFor(LANServer::Status::Kind kind, std::size_t occurrence = 1,
            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        std::optional<std::vector<LANServer::Status>> result;
        m_changed.wait_for(lock, timeout, [&] {
            std::size_t seen = 0;
            for (std::size_t i = 0; i < m_statuses.size(); ++i) {
                if (m_statuses[i].kind == kind && ++seen == occurrence) {
                    result.emplace(m_statuses.begin(), m_statuses.begin() + std::ptrdiff_t(i) + 1);
                    return true;
                }
            }
            return false;
        });
        return result;
    }

    // The port of the first ready report, once it has come.
    std::uint16_t waitForReady() {
        const auto upTo = waitFor(LANServer::Status::Kind::ready);
        return upTo ? upTo->back().port : 0;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<LANServer::Status> m_statuses;
};

inline std::vector<LANServer::Status> startingTimes(int count) {
    return std::vector<LANServer::Status>(std::size_t(count), LANServer::Status::starting());
}

} // namespace test
} // namespace velmora
