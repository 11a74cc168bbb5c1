#include "remote/lan_server.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

#include "remote/connection_gate.h"
#include "remote/wall_clock.h"

namespace velmora {
namespace {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Connections taken from the backlog per wake-up before other work gets a turn.
constexpr int acceptBatch = 32;
// How long to stop accepting when the process has run out of descriptors or memory.
constexpr auto acceptBackoff = std::chrono::milliseconds(100);
// Connections that have their reply and wait for the client to close, beyond those being served;
// past this many, a finished connection is closed at once.
constexpr int lingerLimit = 256;

std::string identityOf(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, &peer, sizeof in);
        return LANServer::clientIdentity(asio::ip::address_v4(ntohl(in.sin_addr.s_addr)));
    }
    if (peer.ss_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, &peer, sizeof in6);
        asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
        return LANServer::clientIdentity(asio::ip::address_v6(bytes, in6.sin6_scope_id));
    }
    return "unknown";
}

WireReply badRequest() {
    static const HTTPReply reply{"400 Bad Request", "text/plain", "Bad request"};
    return WireReply{reply.bytes(), nullptr, {}};
}

} // namespace

// The server proper. It lives as long as the LANServer or, while its thread runs, as long as that
// thread; every handler holds it weakly.
class LANServer::Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::string page, bool loopbackOnly, LANServerOptions options);

    void run();
    void stop() { m_io.stop(); }
    asio::io_context& io() { return m_io; }
    RemoteAPI& api() { return m_api; }
    void setOnStatus(std::function<void(const Status&)> onStatus) { m_onStatus = std::move(onStatus); }

    void start(std::uint16_t port);
    void retryIfDown();

private:
    struct Link;
    using LinkPtr = std::shared_ptr<Link>;

    void listen(std::uint16_t port);
    void handleFailure();
    void closeListener();
    void report(const Status& status);
    template <typename Action>
    void later(std::chrono::milliseconds delay, Action action);

    void awaitConnections();
    void acceptPending(std::uint64_t listener);
    void serve(int descriptor, const sockaddr_storage& peer);
    void receive(const LinkPtr& link);
    bool consume(const LinkPtr& link, std::size_t received, bool finished);
    void awaitBytes(const LinkPtr& link);
    void awaitReadable(const LinkPtr& link);
    void answer(const LinkPtr& link, WireReply reply);
    void linger(const LinkPtr& link);
    void discard(const LinkPtr& link);
    template <typename Work>
    void guarded(const LinkPtr& link, Work&& work) noexcept;
    bool adopt(const LinkPtr& link);
    void armDeadline(const LinkPtr& link, Clock::time_point at, bool sending);
    void closeLink(Link& link);

    asio::io_context m_io{1};
    const bool m_loopbackOnly;
    const LANServerOptions m_options;
    const std::function<double()> m_clock;
    std::function<void(const Status&)> m_onStatus;
    RemoteAPI m_api;

    std::shared_ptr<ConnectionGate> m_gate = ConnectionGate::create();
    int m_lingering = 0; // links waiting for their client to close after the reply
    std::unique_ptr<tcp::acceptor> m_listener;
    std::uint64_t m_listenerSerial = 0; // tells a current listener's callbacks from stale ones
    asio::steady_timer m_retryTimer{m_io};
    asio::steady_timer m_acceptBackoff{m_io};
    bool m_stopped = false;
    std::uint16_t m_port = defaultPort;
    std::uint16_t m_basePort = defaultPort;
    int m_tries = 0;
    bool m_sameTriedAgain = false;
    bool m_isReady = false;
    std::uint64_t m_generation = 0;

    // Every receive lands here first; only a request that spans chunks is copied into its link.
    std::unique_ptr<char[]> m_scratch{new char[receiveChunk]};
};

// One accepted connection. Its descriptor is used directly while a request and its reply go through
// without waiting; only a connection that must wait is handed to Asio (socket, deadline timer).
struct LANServer::Core::Link {
    Link(asio::io_context& io, int descriptor, ConnectionGate::Ticket admitted, std::string identity)
        : fd(descriptor)
        , socket(io)
        , deadline(io)
        , pause(io)
        , ticket(std::move(admitted))
        , client(std::move(identity)) {}
    ~Link() {
        if (!socket.is_open() && fd >= 0)
            ::close(fd);
    }

    int fd; // -1 once closed; owned by `socket` once adopted
    tcp::socket socket;
    asio::steady_timer deadline;
    bool deadlineArmed = false;
    asio::steady_timer pause; // between reads of a slow sender
    Clock::time_point acceptedAt = Clock::now();
    ConnectionGate::Ticket ticket; // released once the reply is out or the link closes, whichever is first
    bool closed = false;
    bool lingering = false; // counted in m_lingering
    int pieces = 0;         // received while the request was still incomplete
    std::string client;
    std::string buffer; // the request so far, once it spans more than one chunk
    HTTPRequestReader reader;
    bool answered = false;
    WireReply out; // kept until the send completes
};

LANServer::Core::Core(std::string page, bool loopbackOnly, LANServerOptions options)
    : m_loopbackOnly(loopbackOnly)
    , m_options(std::move(options))
    , m_clock(m_options.clock ? m_options.clock : std::function<double()>(wallClock))
    , m_api(std::move(page)) {}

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

void LANServer::Core::report(const Status& status) {
    if (m_onStatus)
        m_onStatus(status);
}

template <typename Action>
void LANServer::Core::later(std::chrono::milliseconds delay, Action action) {
    m_retryTimer.expires_after(delay);
    m_retryTimer.async_wait([weak = weak_from_this(), action](const asio::error_code& error) {
        if (error)
            return;
        if (auto self = weak.lock())
            action(*self);
    });
}

void LANServer::Core::start(std::uint16_t port) {
    m_stopped = false;
    m_basePort = port;
    ++m_generation;
    m_tries = 0;
    m_sameTriedAgain = false;
    listen(port);
}

void LANServer::Core::retryIfDown() {
    if (m_stopped || m_isReady)
        return;
    ++m_generation;
    m_tries = 0;
    m_sameTriedAgain = false;
    listen(m_basePort);
}

void LANServer::Core::closeListener() {
    if (m_listener) {
        asio::error_code ignored;
        m_listener->close(ignored);
        m_listener.reset();
    }
    m_acceptBackoff.cancel();
    m_isReady = false;
}

void LANServer::Core::listen(std::uint16_t port) {
    closeListener();
    if (m_stopped)
        return;
    m_port = port;
    report(Status::starting());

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
        handleFailure();
        return;
    }

    m_listener = std::move(listener);
    ++m_listenerSerial;
    // A bound and listening socket on Linux is ready at once; nothing holds it in waiting.
    m_tries = 0;
    m_sameTriedAgain = false;
    m_isReady = true;
    report(Status::ready(bound.port()));
    awaitConnections();
}

void LANServer::Core::handleFailure() {
    closeListener();
    if (m_stopped)
        return;
    ++m_tries;
    if (m_tries >= attemptsPerCycle || (m_port == 65535 && m_sameTriedAgain)) {
        report(Status::failed());
        later(m_options.failurePause, [generation = m_generation](Core& self) {
            if (generation != self.m_generation || self.m_stopped)
                return;
            ++self.m_generation;
            self.m_tries = 0;
            self.m_sameTriedAgain = false;
            self.listen(self.m_basePort);
        });
        return;
    }
    const std::uint16_t next = m_sameTriedAgain ? std::uint16_t(m_port + 1) : m_port;
    m_sameTriedAgain = !m_sameTriedAgain;
    later(m_options.retryDelay, [generation = m_generation, next](Core& self) {
        if (generation != self.m_generation || self.m_stopped || self.m_listener)
            return;
        self.listen(next);
    });
}

void LANServer::Core::awaitConnections() {
    m_listener->async_wait(tcp::acceptor::wait_read, [weak = weak_from_this(), serial = m_listenerSerial](
                                                         const asio::error_code& error) {
        auto self = weak.lock();
        if (!self || !self->m_listener || serial != self->m_listenerSerial)
            return;
        if (error) {
            // A listener that was ready and breaks starts the retry procedure from its port.
            self->handleFailure();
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
        serve(fresh[i].descriptor, fresh[i].peer); // never throws: each connection answers for itself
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
        handleFailure();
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

void LANServer::Core::serve(int descriptor, const sockaddr_storage& peer) {
    LinkPtr link;
    try {
        ConnectionGate::Ticket ticket = m_gate->admit();
        if (ticket.closed()) {
            ::close(descriptor);
            return;
        }
        link = std::make_shared<Link>(m_io, descriptor, std::move(ticket), identityOf(peer));
    } catch (...) {
        ::close(descriptor); // the ticket, if any, counts itself out as it goes
        return;
    }
    guarded(link, [&] { receive(link); });
}

// Whatever goes wrong while one connection is served (the owner's command receiver throwing, memory
// running out) ends that connection and nothing else.
template <typename Work>
void LANServer::Core::guarded(const LinkPtr& link, Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        closeLink(*link);
    }
}

void LANServer::Core::receive(const LinkPtr& link) {
    for (;;) {
        const ssize_t received = ::recv(link->fd, m_scratch.get(), receiveChunk, MSG_DONTWAIT);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            awaitBytes(link);
            return;
        }
        // End of stream and errors alike mean no more bytes will come.
        if (!consume(link, received > 0 ? std::size_t(received) : 0, received <= 0))
            return;
    }
}

// Returns whether more bytes are wanted.
bool LANServer::Core::consume(const LinkPtr& link, std::size_t received, bool finished) {
    std::string_view whole;
    if (link->buffer.empty()) {
        whole = std::string_view(m_scratch.get(), received);
    } else {
        link->buffer.append(m_scratch.get(), received);
        whole = link->buffer;
    }
    Step step = stepFor(link->reader.read(whole), whole.size(), finished);
    switch (step.kind) {
    case Step::Kind::wait:
        if (link->buffer.empty())
            link->buffer.assign(whole);
        ++link->pieces;
        return true;
    case Step::Kind::drop:
        closeLink(*link);
        return false;
    case Step::Kind::reject:
        answer(link, badRequest());
        return false;
    case Step::Kind::answer:
        answer(link, m_api.respond(step.request, m_clock(), link->client));
        return false;
    }
    return false;
}

bool LANServer::Core::adopt(const LinkPtr& link) {
    if (link->socket.is_open())
        return true;
    asio::error_code error;
    link->socket.assign(tcp::v4(), link->fd, error);
    if (error) {
        closeLink(*link);
        return false;
    }
    return true;
}

void LANServer::Core::awaitBytes(const LinkPtr& link) {
    if (!adopt(link))
        return;
    if (!link->deadlineArmed)
        armDeadline(link, link->acceptedAt + m_options.requestDeadline, false);
    if (link->pieces < 2) {
        awaitReadable(link);
        return;
    }
    link->pause.expires_after(m_options.slowSenderPause);
    link->pause.async_wait([weak = weak_from_this(), link](const asio::error_code& error) {
        auto self = weak.lock();
        if (error || !self || link->closed)
            return;
        // Whatever arrived meanwhile is read in one go; nothing yet means another pause.
        self->guarded(link, [&] { self->receive(link); });
    });
}

void LANServer::Core::awaitReadable(const LinkPtr& link) {
    link->socket.async_wait(tcp::socket::wait_read, [weak = weak_from_this(), link](const asio::error_code&) {
        auto self = weak.lock();
        if (!self) {
            asio::error_code ignored;
            link->socket.close(ignored);
            return;
        }
        if (link->closed)
            return;
        // A failed wait shows up in the receive as an error, which finishes the request.
        self->guarded(link, [&] { self->receive(link); });
    });
}

void LANServer::Core::armDeadline(const LinkPtr& link, Clock::time_point at, bool sending) {
    link->deadlineArmed = true;
    link->deadline.expires_at(at);
    link->deadline.async_wait([weak = weak_from_this(), link, sending](const asio::error_code& error) {
        if (error)
            return;
        auto self = weak.lock();
        // A request deadline that fired just before the answer began must not cut the reply short.
        if (self && (sending || !link->answered))
            self->closeLink(*link);
    });
}

void LANServer::Core::answer(const LinkPtr& link, WireReply reply) {
    link->answered = true;
    link->out = std::move(reply);
    const WireReply& out = link->out;

    std::array<iovec, 3> pieces{};
    std::size_t count = 0;
    auto add = [&](const char* data, std::size_t size) {
        if (size > 0)
            pieces[count++] = iovec{const_cast<char*>(data), size};
    };
    add(out.front.data(), out.front.size());
    if (out.shared)
        add(out.shared->data(), out.shared->size());
    add(out.back.data(), out.back.size());
    const std::size_t total = out.size();

    msghdr message{};
    message.msg_iov = pieces.data();
    message.msg_iovlen = count;
    ssize_t sent;
    do {
        sent = ::sendmsg(link->fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        closeLink(*link);
        return;
    }
    if (std::size_t(sent) == total) {
        linger(link);
        return;
    }

    // The peer is slow to take the reply: send the rest as it drains, within the send deadline.
    std::size_t done = sent > 0 ? std::size_t(sent) : 0;
    std::array<asio::const_buffer, 3> rest;
    std::size_t restCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (done >= pieces[i].iov_len) {
            done -= pieces[i].iov_len;
            continue;
        }
        rest[restCount++] =
            asio::const_buffer(static_cast<const char*>(pieces[i].iov_base) + done, pieces[i].iov_len - done);
        done = 0;
    }
    if (!adopt(link))
        return;
    armDeadline(link, Clock::now() + m_options.sendDeadline, true);
    // Unused entries stay empty buffers, which the write skips.
    asio::async_write(link->socket, rest,
                      [weak = weak_from_this(), link](const asio::error_code& error, std::size_t) {
                          auto self = weak.lock();
                          if (!self || link->closed)
                              return;
                          if (error)
                              self->closeLink(*link);
                          else
                              self->guarded(link, [&] { self->linger(link); });
                      });
}

// The reply is handed over: end the sending side (the client sees the end of the reply) and read
// until the client closes. Closing while its bytes lie unread would reset the connection, and a reset
// drops reply bytes the kernel has not sent yet.
void LANServer::Core::linger(const LinkPtr& link) {
    if (link->closed)
        return;
    // The reply is out: the connection no longer counts against the gate.
    link->ticket.release();
    ::shutdown(link->fd, SHUT_WR);
    if (m_lingering < lingerLimit) {
        link->lingering = true;
        ++m_lingering;
        armDeadline(link, Clock::now() + m_options.lingerDeadline, true);
    }
    discard(link);
}

void LANServer::Core::discard(const LinkPtr& link) {
    for (;;) {
        const ssize_t received = ::recv(link->fd, m_scratch.get(), receiveChunk, MSG_DONTWAIT);
        if (received > 0 || (received < 0 && errno == EINTR))
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closeLink(*link); // the client has closed, or the connection failed
        return;
    }
    if (!link->lingering) {
        closeLink(*link); // no room to wait: close now, with nothing left unread
        return;
    }
    if (!adopt(link))
        return;
    link->socket.async_wait(tcp::socket::wait_read, [weak = weak_from_this(), link](const asio::error_code&) {
        auto self = weak.lock();
        if (!self) {
            asio::error_code ignored;
            link->socket.close(ignored);
            return;
        }
        if (!link->closed)
            self->guarded(link, [&] { self->discard(link); });
    });
}

void LANServer::Core::closeLink(Link& link) {
    if (link.closed)
        return;
    link.closed = true;
    link.ticket.release();
    if (link.lingering) {
        link.lingering = false;
        --m_lingering;
    }
    link.pause.cancel();
    if (link.deadlineArmed)
        link.deadline.cancel();
    if (link.socket.is_open()) {
        asio::error_code ignored;
        link.socket.close(ignored);
    } else if (link.fd >= 0) {
        ::close(link.fd);
    }
    link.fd = -1;
}

// LANServer

std::shared_ptr<LANServer> LANServer::create(std::string page, bool loopbackOnly, LANServerOptions options) {
    return std::make_shared<LANServer>(std::move(page), loopbackOnly, std::move(options));
}

LANServer::LANServer(std::string page, bool loopbackOnly, LANServerOptions options)
    : m_core(std::make_shared<Core>(std::move(page), loopbackOnly, std::move(options))) {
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

void LANServer::setOnImport(std::function<void(std::vector<Segment>)> onImport) {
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
    if (finished || size > HTTPRequest::maxBody)
        return {Step::Kind::drop, {}};
    return {Step::Kind::wait, {}};
}

std::string LANServer::clientIdentity(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

} // namespace velmora
