#pragma once
// The push streams of "GET /events": each client gets the state envelope of the document served now
// at once and then each newly served document, as server-sent events, with a comment line when a
// stream has been quiet for a while so that idle connections stay open. Streams live outside the
// request gate under their own cap. A stream holds at most one event in writing and a flag that a
// newer document waits: a client that stops reading costs no more than that, and a stream whose
// writes make no progress for the stall limit is closed. Everything runs on the server's thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "remote/http_reply.h"
#include "remote/remote_api.h"

namespace velmora {

struct EventStreamOptions {
    std::size_t limit = 10000;                    // streams open at once; more are answered 503
    std::chrono::milliseconds keepAlive{15000};   // a quiet stream gets a comment line after this
    std::chrono::milliseconds stallLimit{10000};  // a write without progress for this long closes
    std::chrono::milliseconds housekeeping{1000}; // how often both are checked
};

class EventStreams : public std::enable_shared_from_this<EventStreams> {
public:
    // `io` and `api` must outlive this object; `clock` gives seconds since 1970 for each event.
    EventStreams(asio::io_context& io, RemoteAPI& api, std::function<double()> clock,
                 EventStreamOptions options);
    ~EventStreams();
    EventStreams(const EventStreams&) = delete;
    EventStreams& operator=(const EventStreams&) = delete;

    // Takes over a connected non-blocking descriptor whose request was "GET /events". Past the cap
    // the client is answered "503 Service Unavailable" and the descriptor closed. Never throws.
    void adopt(int descriptor) noexcept;
    // Sends the document served now to every stream, unless it was sent already; a few hundred
    // streams at a time, with the server's other work served in between.
    void publish();

    std::size_t size() const { return m_streams.size(); }
    // Bytes of events accepted but not yet handed to the kernel, over all streams.
    std::size_t queuedBytes() const;

    // The head of the stream's reply; no length, since the body ends with the connection.
    static constexpr std::string_view head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                             "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    static constexpr std::string_view keepAliveLine = ": keep-alive\n\n";

private:
    struct Stream;
    using StreamPtr = std::shared_ptr<Stream>;

    void sendSlice(const std::shared_ptr<std::vector<StreamPtr>>& streams, std::size_t from,
                   std::uint64_t pass);
    void startEvent(Stream& stream, bool withHead);
    void flush(const StreamPtr& stream);
    void awaitWritable(const StreamPtr& stream);
    void awaitReadable(const StreamPtr& stream);
    void readable(const StreamPtr& stream);
    void close(Stream& stream);
    void armHousekeeping();
    void keepHouse();

    asio::io_context& m_io;
    RemoteAPI& m_api;
    const std::function<double()> m_clock;
    const EventStreamOptions m_options;
    std::unordered_map<int, StreamPtr> m_streams;
    std::shared_ptr<const std::string> m_published; // the document last sent to every stream
    std::uint64_t m_pass = 0;                       // counts the passes of publish() over the streams
    asio::steady_timer m_housekeeping;
    bool m_housekeepingArmed = false;
};

// Raises the process's soft limit of open descriptors to its hard limit, since every stream holds
// one; returns the soft limit in force afterwards.
std::size_t raiseOpenFileLimit() noexcept;

} // namespace velmora
