#pragma once
// Helpers shared by the remote tests: readable printing of the layer's values and a thread-safe log
// of the server's status reports. The loopback client and the ports come from tests/support.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "remote/http_request.h"
#include "remote/lan_server.h"
#include "support/loopback.h"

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
