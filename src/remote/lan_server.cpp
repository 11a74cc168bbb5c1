#include "remote/lan_server.h"

#include <array>
#include <cerrno>
#include <future>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

#include "remote/port_cycle.h"
#include "remote/server_connections.h"
#include "remote/wall_clock.h"

namespace velmora {
namespace {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Connections taken from the backlog per wake-up before other work gets a turn.
constexpr int acceptBatch = 32;
// How long to stop accepting when the process has run out of descriptors or memory.
constexpr auto acceptBackoff = std::chrono::milliseconds(100);

} // namespace

// The server proper: the listener, driven by the port cycle, and the accepting of connections, which
// it hands to its ServerConnections. It lives as long as the LANServer or, while its thread runs, as
// long as that thread; every handler holds it weakly.
class LANServer::Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::string page, bool loopbackOnly, LANServerOptions options);

    void run();
    void stop() { m_io.stop(); }
    asio::io_context& io() { return m_io; }
    RemoteAPI& api() { return m_api; }
    EventStreams& streams() { return *m_streams; }
    void setOnStatus(std::function<void(const Status&)> onStatus) { m_onStatus = std::move(onStatus); }

    void start(std::uint16_t port) { follow(m_cycle.start(port)); }
    void retryIfDown() { follow(m_cycle.retryIfDown()); }

private:
    void follow(const PortCycle::Next& next);
    void listen(std::uint16_t port);
    void fail();
    void closeListener();

    void awaitConnections();
    void acceptPending(std::uint64_t listener);

    asio::io_context m_io{1};
    const bool m_loopbackOnly;
    const LANServerOptions m_options;
    std::function<void(const Status&)> m_onStatus;
    RemoteAPI m_api;
    std::shared_ptr<EventStreams> m_streams;
    std::shared_ptr<ServerConnections> m_connections;

    PortCycle m_cycle;
    std::unique_ptr<tcp::acceptor> m_listener;
    std::uint64_t m_listenerSerial = 0; // tells a current listener's callbacks from stale ones
    asio::steady_timer m_retryTimer{m_io};
    asio::steady_timer m_acceptBackoff{m_io};
};

LANServer::Core::Core(std::string page, bool loopbackOnly, LANServerOptions options)
    : m_loopbackOnly(loopbackOnly)
    , m_options(std::move(options))
    , m_api(std::move(page))
    , m_streams(std::make_shared<EventStreams>(
          m_io, m_api, m_options.clock ? m_options.clock : std::function<double()>(wallClock),
          m_options.streams))
    , m_connections(std::make_shared<ServerConnections>(
          m_io, m_options, m_api, m_options.clock ? m_options.clock : std::function<double()>(wallClock),
          m_streams))
    , m_cycle(PortCycle::Delays{m_options.retryDelay, m_options.failurePause}) {
    if (m_options.zone)
        m_api.setZone(m_options.zone);
}

void LANServer::Core::run() {
    auto work = asio::make_work_guard(m_io);
    for (;;) {
        try {
            m_io.run();
            return;
        } catch (...) {
            // A throwing callback of the owner must not end the server; carry on with the next event.
        }
    }
}

// Does what the port cycle asks: a new attempt replaces the listener, the one retry timer is set for
// the next wake-up, and the owner hears the status before the attempt is made. An owner's receiver
// that throws must not leave the cycle stuck between an attempt announced and one made.
void LANServer::Core::follow(const PortCycle::Next& next) {
    if (next.listen)
        closeListener();
    if (next.wakeAt) {
        m_retryTimer.expires_at(*next.wakeAt);
        m_retryTimer.async_wait([weak = weak_from_this()](const asio::error_code& error) {
            if (error)
                return;
            if (auto self = weak.lock())
                self->follow(self->m_cycle.wake(Clock::now()));
        });
    }
    if (next.report && m_onStatus) {
        try {
            m_onStatus(*next.report);
        } catch (...) {
        }
    }
    if (next.listen)
        listen(*next.listen);
}

void LANServer::Core::closeListener() {
    if (m_listener) {
        asio::error_code ignored;
        m_listener->close(ignored);
        m_listener.reset();
    }
    m_acceptBackoff.cancel();
}

void LANServer::Core::fail() {
    closeListener();
    follow(m_cycle.failed(Clock::now()));
}

void LANServer::Core::listen(std::uint16_t port) {
    // SO_REUSEADDR lets a restart bind while old connections linger in TIME_WAIT; on Linux it never
    // lets two sockets listen on one port, so a port another program listens on still fails here.
    auto listener = std::make_unique<tcp::acceptor>(m_io);
    const auto address = m_loopbackOnly ? asio::ip::address_v4::loopback() : asio::ip::address_v4::any();
    asio::error_code error;
    // Programs the application starts (a browser opening the join link) must not inherit the port.
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        error = asio::error_code(errno, asio::system_category());
    else
        listener->assign(tcp::v4(), descriptor, error);
    if (error && descriptor >= 0)
        ::close(descriptor);
    if (!error)
        listener->set_option(tcp::acceptor::reuse_address(true), error);
    // Accepted connections inherit it: a reply is never held back waiting for an acknowledgement.
    if (!error)
        listener->set_option(tcp::no_delay(true), error);
    if (!error)
        listener->bind(tcp::endpoint(address, port), error);
    if (!error)
        listener->listen(asio::socket_base::max_listen_connections, error);
    if (!error)
        listener->non_blocking(true, error);
    tcp::endpoint bound;
    if (!error)
        bound = listener->local_endpoint(error);
    if (error) {
        fail();
        return;
    }

    m_listener = std::move(listener);
    ++m_listenerSerial;
    // A bound and listening socket on Linux is ready at once; nothing holds it in waiting.
    follow(m_cycle.listened(bound.port()));
    awaitConnections();
}

void LANServer::Core::awaitConnections() {
    m_listener->async_wait(tcp::acceptor::wait_read, [weak = weak_from_this(), serial = m_listenerSerial](
                                                         const asio::error_code& error) {
        auto self = weak.lock();
        if (!self || !self->m_listener || serial != self->m_listenerSerial)
            return;
        if (error) {
            // A listener that was ready and breaks starts the retry procedure from its port.
            self->fail();
            return;
        }
        self->acceptPending(serial);
    });
}

void LANServer::Core::acceptPending(std::uint64_t serial) {
    // Take what the backlog holds first and read the requests afterwards: by then most of them
    // have arrived, so fewer connections have to wait for their bytes.
    struct Fresh {
        int descriptor;
        sockaddr_storage peer;
    };
    std::array<Fresh, acceptBatch> fresh;
    std::size_t count = 0;
    enum class Then { more, wait, backOff, fail } then = Then::more;
    while (count < fresh.size() && then == Then::more) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int descriptor = ::accept4(m_listener->native_handle(), reinterpret_cast<sockaddr*>(&peer),
                                         &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            fresh[count++] = Fresh{descriptor, peer};
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            then = Then::wait;
            break;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            // Errors of one pending connection, not of the listener.
            break;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            then = Then::backOff;
            break;
        default:
            then = Then::fail;
            break;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        m_connections->serve(fresh[i].descriptor, fresh[i].peer); // each connection answers for itself
    if (!m_listener || serial != m_listenerSerial)
        return;

    switch (then) {
    case Then::wait:
        awaitConnections();
        return;
    case Then::backOff:
        // The backlog stays readable while nothing can be accepted; wait instead of spinning.
        m_acceptBackoff.expires_after(acceptBackoff);
        m_acceptBackoff.async_wait([weak = weak_from_this(), serial](const asio::error_code& error) {
            auto self = weak.lock();
            if (!error && self && self->m_listener && serial == self->m_listenerSerial)
                self->awaitConnections();
        });
        return;
    case Then::fail:
        fail();
        return;
    case Then::more:
        // More may be waiting: take them after the events that are already queued.
        asio::post(m_io, [weak = weak_from_this(), serial] {
            if (auto self = weak.lock())
                self->acceptPending(serial);
        });
        return;
    }
}

// LANServer

std::shared_ptr<LANServer> LANServer::create(std::string page, bool loopbackOnly, LANServerOptions options) {
    return std::make_shared<LANServer>(std::move(page), loopbackOnly, std::move(options));
}

LANServer::LANServer(std::string page, bool loopbackOnly, LANServerOptions options)
    : m_core(std::make_shared<Core>(std::move(page), loopbackOnly, std::move(options))) {
    // Debian starts programs with a soft limit of 1024 descriptors; every open stream holds one.
    raiseOpenFileLimit();
    m_thread = std::thread([core = m_core] {
        pthread_setname_np(pthread_self(), "velmora-server");
        core->run();
    });
}

LANServer::~LANServer() {
    m_core->stop();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // released from one of its own callbacks: the thread ends by itself
    else
        m_thread.join();
}

void LANServer::setOnCommand(std::function<void(const Command&)> onCommand) {
    m_core->api().setOnCommand(std::move(onCommand));
}

void LANServer::setOnImport(std::function<void(std::shared_ptr<ImportJob>)> onImport) {
    m_core->api().setOnImport(std::move(onImport));
}

void LANServer::setOnStatus(std::function<void(const Status&)> onStatus) {
    m_core->setOnStatus(std::move(onStatus));
}

void LANServer::start(std::uint16_t port) {
    asio::post(m_core->io(), [weak = std::weak_ptr<Core>(m_core), port] {
        if (auto core = weak.lock())
            core->start(port);
    });
}

void LANServer::retryIfDown() {
    asio::post(m_core->io(), [weak = std::weak_ptr<Core>(m_core)] {
        if (auto core = weak.lock())
            core->retryIfDown();
    });
}

void LANServer::setDocument(std::shared_ptr<const std::string> stateJSON, std::string code) {
    m_core->api().setDocument(std::move(stateJSON), std::move(code));
    // Hand-overs that come quickly one after another reach the streams as one: each event carries
    // the document served when it is written.
    asio::post(m_core->io(), [weak = std::weak_ptr<Core>(m_core)] {
        if (auto core = weak.lock())
            core->streams().publish();
    });
}

LANServer::StreamCount LANServer::streamCount() {
    std::promise<StreamCount> counted;
    auto result = counted.get_future();
    asio::post(m_core->io(), [core = m_core, &counted] {
        counted.set_value(StreamCount{core->streams().size(), core->streams().queuedBytes()});
    });
    return result.get();
}

void LANServer::setLogo(std::shared_ptr<const std::string> png) {
    m_core->api().setLogo(std::move(png));
}

HTTPReply LANServer::reply(const HTTPRequest& request, double now, std::string_view client) {
    return m_core->api().reply(request, now, client);
}

RemoteAPI::Access LANServer::accepts(const std::optional<std::string>& code, std::string_view client,
                                     double now) {
    return m_core->api().accepts(code, client, now);
}

LANServer::Step LANServer::decide(std::string_view buffer, bool finished) {
    return stepFor(HTTPRequest::read(buffer), buffer.size(), finished);
}

LANServer::Step LANServer::stepFor(HTTPRequest::Read read, std::size_t size, bool finished) {
    switch (read.kind) {
    case HTTPRequest::Read::Kind::complete:
        return {Step::Kind::answer, std::move(read.request)};
    case HTTPRequest::Read::Kind::invalid:
        return {Step::Kind::reject, {}};
    case HTTPRequest::Read::Kind::incomplete:
        break;
    }
    if (finished || size > HTTPRequest::maxBody + HTTPRequest::maxHead)
        return {Step::Kind::drop, {}};
    return {Step::Kind::wait, {}};
}

std::string LANServer::clientIdentity(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

} // namespace velmora
