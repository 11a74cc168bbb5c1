#include "remote/event_streams.h"

#include <array>
#include <cerrno>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

namespace velmora {
namespace {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view eventStart = "data: ";
// The kernel's share of a stream's buffering, fixed rather than grown by the kernel's tuning (up to
// megabytes per connection): with ten thousand streams that is what bounds the memory a client that
// stops reading can tie up. Whatever does not fit waits as the one event in writing.
constexpr int kernelSendBuffer = 64 * 1024;
constexpr std::string_view eventEnd = "\n\n";
// Streams written to before the server's thread turns to its other connections for a moment.
constexpr std::size_t publishSlice = 256;

} // namespace

// One stream: the event being written (its unsent rest starts at `offset`) and whether a newer
// document waits behind it. The waiting document is never copied: when the event in writing is out,
// the next event is built from whatever the server serves at that moment.
struct EventStreams::Stream {
    explicit Stream(asio::io_context& io)
        : socket(io) {}

    tcp::socket socket;
    int fd = -1;
    WireReply out;                           // empty while nothing is being written
    std::shared_ptr<const std::string> sent; // the document of the last event begun
    std::string tail;
    std::size_t offset = 0;
    bool waitingToWrite = false;
    bool newer = false;
    bool closed = false;
    Clock::time_point lastProgress = Clock::now(); // of the event in writing
    Clock::time_point lastWrite = Clock::now();    // when an event or comment last went out whole

    bool busy() const { return out.size() > offset; }
};

EventStreams::EventStreams(asio::io_context& io, RemoteAPI& api, std::function<double()> clock,
                           EventStreamOptions options)
    : m_io(io)
    , m_api(api)
    , m_clock(std::move(clock))
    , m_options(options)
    , m_housekeeping(io) {}

EventStreams::~EventStreams() {
    for (auto& [descriptor, stream] : m_streams) {
        stream->closed = true;
        asio::error_code ignored;
        stream->socket.close(ignored);
    }
}

std::size_t EventStreams::queuedBytes() const {
    std::size_t total = 0;
    for (const auto& [descriptor, stream] : m_streams)
        if (stream->busy())
            total += stream->out.size() - stream->offset;
    return total;
}

void EventStreams::adopt(int descriptor) noexcept {
    if (m_streams.size() >= m_options.limit) {
        static const std::string full =
            HTTPReply{"503 Service Unavailable", "text/plain", "Too many streams"}.bytes();
        // Best effort: the client falls back to asking for the state, whatever it receives.
        [[maybe_unused]] auto sent =
            ::send(descriptor, full.data(), full.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(descriptor, SHUT_WR);
        ::close(descriptor);
        return;
    }
    StreamPtr stream;
    try {
        stream = std::make_shared<Stream>(m_io);
        asio::error_code error;
        stream->socket.assign(tcp::v4(), descriptor, error);
        if (error) {
            ::close(descriptor);
            return;
        }
        stream->fd = descriptor;
        ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &kernelSendBuffer, sizeof kernelSendBuffer);
        m_streams.emplace(descriptor, stream);
        if (!m_published)
            m_published = m_api.document();
        startEvent(*stream, true);
        flush(stream);
        if (!stream->closed)
            awaitReadable(stream);
        armHousekeeping();
    } catch (...) {
        if (stream)
            close(*stream);
        else
            ::close(descriptor);
    }
}

void EventStreams::publish() {
    std::shared_ptr<const std::string> document = m_api.document();
    if (document == m_published || (document && m_published && *document == *m_published))
        return;
    m_published = std::move(document);
    auto streams = std::make_shared<std::vector<StreamPtr>>();
    streams->reserve(m_streams.size());
    for (const auto& [descriptor, stream] : m_streams)
        streams->push_back(stream);
    sendSlice(streams, 0, ++m_pass);
}

// Ten thousand writes take the server's thread for a good part of a second's tenth. Done in slices,
// with the connections and requests that arrived meanwhile served between them, a change reaching
// every stream never makes a browser that asks for /state wait behind it.
void EventStreams::sendSlice(const std::shared_ptr<std::vector<StreamPtr>>& streams, std::size_t from,
                             std::uint64_t pass) {
    // A newer document started a pass of its own over every stream: the rest get that one instead.
    if (pass != m_pass)
        return;
    const std::shared_ptr<const std::string> current = m_api.document();
    const std::size_t to = std::min(streams->size(), from + publishSlice);
    for (std::size_t i = from; i < to; ++i) {
        const StreamPtr& stream = (*streams)[i];
        // Each event carries the document served when it is written, so a stream may have it already.
        // The pointers tell: a document's bytes are compared once, in publish(), not per stream.
        if (stream->closed || stream->sent == current)
            continue;
        if (stream->busy()) {
            // Only the newest document matters: it follows once the event in writing is out.
            stream->newer = true;
            continue;
        }
        try {
            startEvent(*stream, false);
            flush(stream);
        } catch (...) {
            close(*stream);
        }
    }
    if (to < streams->size())
        asio::post(m_io, [weak = weak_from_this(), streams, to, pass] {
            if (auto self = weak.lock())
                self->sendSlice(streams, to, pass);
        });
}

void EventStreams::startEvent(Stream& stream, bool withHead) {
    WireReply envelope = m_api.envelope(m_clock());
    stream.out.front.clear();
    if (withHead)
        stream.out.front.append(head);
    stream.out.front.append(eventStart).append(envelope.front);
    stream.out.shared = std::move(envelope.shared);
    stream.sent = stream.out.shared;
    stream.tail.assign(envelope.back).append(eventEnd);
    stream.out.back = stream.tail;
    stream.offset = 0;
    stream.newer = false;
    stream.lastProgress = Clock::now();
}

void EventStreams::flush(const StreamPtr& stream) {
    while (!stream->closed && !stream->waitingToWrite) {
        if (!stream->busy()) {
            if (stream->newer && stream->sent == m_api.document())
                stream->newer = false;
            if (!stream->newer) {
                stream->out = WireReply{};
                stream->offset = 0;
                return;
            }
            startEvent(*stream, false);
        }
        std::array<iovec, 3> pieces{};
        std::size_t count = 0;
        std::size_t skip = stream->offset;
        auto add = [&](const char* data, std::size_t size) {
            if (skip >= size) {
                skip -= size;
                return;
            }
            pieces[count++] = iovec{const_cast<char*>(data + skip), size - skip};
            skip = 0;
        };
        add(stream->out.front.data(), stream->out.front.size());
        if (stream->out.shared)
            add(stream->out.shared->data(), stream->out.shared->size());
        add(stream->out.back.data(), stream->out.back.size());
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(stream->fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            awaitWritable(stream);
            return;
        }
        if (sent < 0) {
            close(*stream);
            return;
        }
        if (sent == 0) {
            awaitWritable(stream);
            return;
        }
        stream->offset += std::size_t(sent);
        stream->lastProgress = Clock::now();
        if (!stream->busy())
            stream->lastWrite = stream->lastProgress;
    }
}

void EventStreams::awaitWritable(const StreamPtr& stream) {
    stream->waitingToWrite = true;
    stream->socket.async_wait(tcp::socket::wait_write,
                              [weak = weak_from_this(), stream](const asio::error_code& error) {
                                  auto self = weak.lock();
                                  if (!self || stream->closed)
                                      return;
                                  stream->waitingToWrite = false;
                                  if (error) {
                                      self->close(*stream);
                                      return;
                                  }
                                  try {
                                      self->flush(stream);
                                  } catch (...) {
                                      self->close(*stream);
                                  }
                              });
}

// A stream's client sends nothing after its request; reading only tells when it has gone.
void EventStreams::awaitReadable(const StreamPtr& stream) {
    stream->socket.async_wait(tcp::socket::wait_read,
                              [weak = weak_from_this(), stream](const asio::error_code& error) {
                                  auto self = weak.lock();
                                  if (!self || stream->closed)
                                      return;
                                  if (error)
                                      self->close(*stream);
                                  else
                                      self->readable(stream);
                              });
}

void EventStreams::readable(const StreamPtr& stream) {
    std::array<char, 4096> scratch;
    // A client that keeps sending is read a few chunks per wake-up, so it cannot hold the thread.
    for (int turn = 0; turn < 8; ++turn) {
        const ssize_t received = ::recv(stream->fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
        if (received > 0 || (received < 0 && errno == EINTR))
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        close(*stream); // the client has closed, or the connection failed
        return;
    }
    awaitReadable(stream);
}

void EventStreams::close(Stream& stream) {
    if (stream.closed)
        return;
    stream.closed = true;
    asio::error_code ignored;
    stream.socket.close(ignored);
    const auto found = m_streams.find(stream.fd);
    StreamPtr keep; // the map may hold the last reference to `stream`
    if (found != m_streams.end() && found->second.get() == &stream) {
        keep = std::move(found->second);
        m_streams.erase(found);
    }
    stream.fd = -1;
}

void EventStreams::armHousekeeping() {
    if (m_housekeepingArmed)
        return;
    m_housekeepingArmed = true;
    m_housekeeping.expires_after(m_options.housekeeping);
    m_housekeeping.async_wait([weak = weak_from_this()](const asio::error_code& error) {
        auto self = weak.lock();
        if (error || !self)
            return;
        self->m_housekeepingArmed = false;
        self->keepHouse();
    });
}

// Closes the streams whose writes have stalled and sends a comment line to the quiet ones.
void EventStreams::keepHouse() {
    const auto now = Clock::now();
    std::vector<StreamPtr> streams;
    streams.reserve(m_streams.size());
    for (const auto& [descriptor, stream] : m_streams)
        streams.push_back(stream);
    for (const StreamPtr& stream : streams) {
        if (stream->closed)
            continue;
        if (stream->busy()) {
            if (now - stream->lastProgress >= m_options.stallLimit)
                close(*stream);
            continue;
        }
        if (now - stream->lastWrite < m_options.keepAlive)
            continue;
        stream->out = WireReply{std::string(keepAliveLine), nullptr, {}};
        stream->offset = 0;
        stream->lastProgress = now;
        try {
            flush(stream);
        } catch (...) {
            close(*stream);
        }
    }
    if (!m_streams.empty())
        armHousekeeping();
}

std::size_t raiseOpenFileLimit() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return std::size_t(limit.rlim_cur);
}

} // namespace velmora
