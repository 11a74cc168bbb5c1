#include "remote/server_connections.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <asio.hpp>

#include "remote/peer_identity.h"

namespace velmora {
namespace {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Step = LANServer::Step;

// Connections that have their reply and wait for the client to close, beyond those being served;
// past this many, a finished connection is closed at once.
constexpr int lingerLimit = 256;
// How late a request or linger deadline may be acted on, so that one wake-up serves several.
constexpr std::chrono::milliseconds sweepSlack{20};

WireReply badRequest() {
    static const HTTPReply reply{"400 Bad Request", "text/plain", "Bad request"};
    return WireReply{reply.bytes(), nullptr, {}};
}

} // namespace

// One accepted connection. Its descriptor is used directly: while it waits for its request, or for
// its client's close after the reply, it sits in the shared watch set (a slow sender sits in none and
// is read once per pause); only a reply the client is slow to take is handed to Asio to finish.
struct ServerConnections::Link {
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
    bool lingering = false; // the reply is out; counted in m_lingering
    int pieces = 0;         // received while the request was still incomplete
    std::string client;
    std::string buffer; // the request so far, once it spans more than one chunk
    HTTPRequestReader reader;
    bool answered = false;
    WireReply out; // kept until the send completes
};

struct ServerConnections::Mailbox {
    std::mutex lock;
    asio::io_context* io; // null once the server has gone

    template <typename Work>
    void post(Work&& work) {
        const std::lock_guard guard(lock);
        if (io)
            asio::post(*io, std::forward<Work>(work));
    }
};

ServerConnections::ServerConnections(asio::io_context& io, const LANServerOptions& options, RemoteAPI& api,
                                     std::function<double()> clock, std::shared_ptr<EventStreams> streams)
    : m_io(io)
    , m_options(options)
    , m_api(api)
    , m_clock(std::move(clock))
    , m_streams(std::move(streams))
    , m_mailbox(std::make_shared<Mailbox>())
    , m_waiting(WatchSet::create(
          io, sweepSlack, [this](int descriptor) { readable(descriptor); },
          [this](int descriptor) { overdue(descriptor); })) {
    m_mailbox->io = &m_io;
}

ServerConnections::~ServerConnections() {
    const std::lock_guard guard(m_mailbox->lock);
    m_mailbox->io = nullptr;
}

// A copy of the map's reference, which what follows may drop; null when nothing waits there.
ServerConnections::LinkPtr ServerConnections::waitingOn(int descriptor) const {
    const auto found = m_links.find(descriptor);
    return found == m_links.end() ? nullptr : found->second;
}

void ServerConnections::readable(int descriptor) {
    const LinkPtr link = waitingOn(descriptor);
    if (!link)
        return;
    if (link->lingering)
        guarded(link, [&] { drop(link); });
    else
        guarded(link, [&] { receive(link); });
}

// Past its request deadline, or past its linger deadline.
void ServerConnections::overdue(int descriptor) {
    if (const LinkPtr link = waitingOn(descriptor))
        closeLink(*link);
}

void ServerConnections::serve(int descriptor, const sockaddr_storage& peer) noexcept {
    LinkPtr link;
    try {
        ConnectionGate::Ticket ticket = m_gate->admit();
        if (ticket.closed()) {
            ::close(descriptor);
            return;
        }
        link = std::make_shared<Link>(m_io, descriptor, std::move(ticket), peerIdentity(peer));
    } catch (...) {
        ::close(descriptor); // the ticket, if any, counts itself out as it goes
        return;
    }
    guarded(link, [&] { receive(link); });
}

// Whatever goes wrong while one connection is served (the owner's command receiver throwing, memory
// running out) ends that connection and nothing else.
template <typename Work>
void ServerConnections::guarded(const LinkPtr& link, Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        closeLink(*link);
    }
}

void ServerConnections::receive(const LinkPtr& link) {
    for (;;) {
        const ssize_t received = ::recv(link->fd, m_scratch.get(), LANServer::receiveChunk, MSG_DONTWAIT);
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
bool ServerConnections::consume(const LinkPtr& link, std::size_t received, bool finished) {
    std::string_view whole;
    if (link->buffer.empty()) {
        whole = std::string_view(m_scratch.get(), received);
    } else {
        link->buffer.append(m_scratch.get(), received);
        whole = link->buffer;
    }
    Step step = LANServer::stepFor(link->reader.read(whole), whole.size(), finished);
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
    case Step::Kind::answer: {
        if (m_streams && step.request.method == "GET" && step.request.path == "/events") {
            handOver(link);
            return false;
        }
        // A reply the owner gives later (an import) comes back through the event loop.
        auto later = [mailbox = m_mailbox, weak = weak_from_this(), link](HTTPReply reply) {
            mailbox->post([weak, link, wire = WireReply{reply.bytes(), nullptr, {}}]() mutable {
                auto self = weak.lock();
                if (self && !link->closed && !link->answered)
                    self->guarded(link, [&] { self->answer(link, std::move(wire)); });
            });
        };
        RemoteAPI::Response response = m_api.respond(step.request, m_clock(), link->client, std::move(later));
        if (response.now)
            answer(link, std::move(*response.now));
        else
            awaitOwner(link, std::move(response.pending));
        return false;
    }
    }
    return false;
}

bool ServerConnections::adopt(const LinkPtr& link) {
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

void ServerConnections::awaitBytes(const LinkPtr& link) {
    if (link->pieces < 2) {
        // Until the first two pieces, any byte is worth a wake-up.
        watch(link, link->acceptedAt + m_options.requestDeadline);
        return;
    }
    // A slow sender: read what has arrived once per pause. Meanwhile the connection is in no epoll
    // set at all, so its bytes wake nothing until the pause is over.
    unwatch(link);
    if (!link->deadlineArmed)
        armDeadline(link, link->acceptedAt + m_options.requestDeadline, false);
    link->pause.expires_after(m_options.slowSenderPause);
    link->pause.async_wait([weak = weak_from_this(), link](const asio::error_code& error) {
        auto self = weak.lock();
        if (error || !self || link->closed)
            return;
        // Whatever arrived meanwhile is read in one go; nothing yet means another pause.
        self->guarded(link, [&] { self->receive(link); });
    });
}

void ServerConnections::watch(const LinkPtr& link, Clock::time_point due) {
    if (!m_waiting->watch(link->fd, due)) {
        closeLink(*link);
        return;
    }
    m_links.insert_or_assign(link->fd, link);
}

void ServerConnections::unwatch(const LinkPtr& link) {
    m_waiting->forget(link->fd, false);
    m_links.erase(link->fd);
}

void ServerConnections::armDeadline(const LinkPtr& link, Clock::time_point at, bool sending) {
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

// The request is whole and its reply is the owner's to give. Nothing is read meanwhile; if the owner
// has not taken the request up within the answer limit, the client hears that the timer is busy and
// the owner can no longer take it up.
void ServerConnections::awaitOwner(const LinkPtr& link, std::shared_ptr<ImportJob> job) {
    unwatch(link);
    link->deadlineArmed = true;
    link->deadline.expires_after(m_options.answerDeadline);
    link->deadline.async_wait([weak = weak_from_this(), link, job](const asio::error_code& error) {
        auto self = weak.lock();
        if (error || !self || link->closed || link->answered)
            return;
        // A claimed import is being added at this moment; its answer is on its way.
        if (job->expire())
            self->guarded(link, [&] {
                self->answer(link, WireReply{ImportJob::busyReply().bytes(), nullptr, {}});
            });
    });
}

void ServerConnections::answer(const LinkPtr& link, WireReply reply) {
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
        // MSG_MORE holds the reply's last segment for the end of the sending side that follows at
        // once (or for the rest of the reply), so the reply's end and the close travel together.
        sent = ::sendmsg(link->fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL | MSG_MORE);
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
    unwatch(link);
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

// A stream lives outside the gate and outside this object's deadlines: from here on the descriptor
// belongs to the event streams.
void ServerConnections::handOver(const LinkPtr& link) {
    link->answered = true;
    link->ticket.release();
    unwatch(link);
    link->pause.cancel();
    if (link->deadlineArmed)
        link->deadline.cancel();
    const int descriptor = link->fd;
    link->fd = -1;
    link->closed = true;
    m_streams->adopt(descriptor);
}

// The reply is handed over: end the sending side (the client sees the end of the reply) and read and
// drop what the client still sends until it closes. Closing while its bytes lie unread would reset
// the connection, and a reset drops reply bytes the kernel has not sent yet.
void ServerConnections::linger(const LinkPtr& link) {
    if (link->closed)
        return;
    // The reply is out: the connection no longer counts against the gate.
    link->ticket.release();
    ::shutdown(link->fd, SHUT_WR);
    if (link->socket.is_open()) {
        // Back from Asio, which carried the slow part of the reply.
        if (link->deadlineArmed)
            link->deadline.cancel();
        asio::error_code error;
        link->fd = link->socket.release(error);
        if (error) {
            closeLink(*link);
            return;
        }
    }
    if (m_lingering >= lingerLimit) {
        drop(link);
        closeLink(*link); // no room to wait: close now, with nothing left unread
        return;
    }
    link->lingering = true;
    ++m_lingering;
    // Bytes already waiting, or the client's close, make the connection ready at once.
    watch(link, Clock::now() + m_options.lingerDeadline);
}

// Reads and forgets what a client sends after its reply; closes once the client has closed. A
// client that keeps sending is read a few chunks per wake-up, so it cannot hold the thread.
void ServerConnections::drop(const LinkPtr& link) {
    for (int turn = 0; turn < 8; ++turn) {
        const ssize_t received = ::recv(link->fd, m_scratch.get(), LANServer::receiveChunk, MSG_DONTWAIT);
        if (received > 0 || (received < 0 && errno == EINTR))
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        closeLink(*link); // the client has closed, or the connection failed
        return;
    }
}

void ServerConnections::closeLink(Link& link) {
    if (link.closed)
        return;
    LinkPtr keep; // the map may hold the last reference to `link`, which must outlive this call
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
        m_waiting->forget(link.fd, true);
        const auto found = m_links.find(link.fd);
        if (found != m_links.end()) {
            keep = std::move(found->second);
            m_links.erase(found);
        }
        ::close(link.fd);
    }
    link.fd = -1;
}

} // namespace velmora
