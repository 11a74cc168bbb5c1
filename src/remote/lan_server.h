#pragma once
// The HTTP server for browsers on the local network. Everything it does runs on one thread of its
// own (listening, accepting, reading, replying, its delayed steps and the calls of onStatus and
// onCommand), so its state needs no lock except what the owner hands over. It listens on a base
// port and, when that cannot be used, on the following ports (each tried twice, one second apart,
// 40 attempts per cycle); after a failed cycle it pauses 30 seconds and begins again. One request
// per connection, at most 64 connections open; a request must arrive whole within 5 seconds. After a
// reply the server stops sending and reads and discards what the client still sends until the client
// closes (at most 2 seconds), so late bytes never turn the close into a reset that loses the reply.
// "GET /events" is the exception: its connection becomes a push stream (see EventStreams), outside
// the gate and the deadlines, and receives every newly served document until the client goes.
// Destroying the server stops its thread; no callback runs after the destructor has returned.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <asio/ip/address.hpp>

#include "engine/command.h"
#include "remote/default_port.h"
#include "remote/event_streams.h"
#include "remote/http_reply.h"
#include "remote/http_request.h"
#include "remote/port_cycle.h"
#include "remote/remote_api.h"

namespace velmora {

// The product uses the defaults; tests shorten the delays and fix the clock.
struct LANServerOptions {
    std::chrono::milliseconds retryDelay{1000};      // between attempts within a cycle
    std::chrono::milliseconds failurePause{30000};   // after a whole cycle has failed
    std::chrono::milliseconds requestDeadline{5000}; // from acceptance to a whole request
    std::chrono::milliseconds sendDeadline{10000};   // from the start of a reply to its end
    std::chrono::milliseconds lingerDeadline{2000};  // from the end of a reply to the close
    std::chrono::milliseconds answerDeadline{5000};  // from a whole import to the owner taking it up
    // Between reads of a request still incomplete after two pieces: a client sending a few bytes at
    // a time costs a wake-up per pause rather than per byte.
    std::chrono::milliseconds slowSenderPause{20};
    std::function<double()> clock; // seconds since 1970; empty: the wall clock
    const Zone* zone = nullptr;    // the timer's time zone; null: the machine's
    EventStreamOptions streams;    // the push streams of "GET /events"
};

class LANServer {
public:
    using Status = ServerStatus;

    // What to do with a connection after a chunk of bytes has arrived.
    struct Step {
        enum class Kind { answer, wait, reject, drop };
        Kind kind = Kind::wait;
        HTTPRequest request; // for answer

        friend bool operator==(const Step&, const Step&) = default;
    };

    static constexpr int attemptsPerCycle = PortCycle::attemptsPerCycle;
    static constexpr std::size_t receiveChunk = 65536;

    static std::shared_ptr<LANServer> create(std::string page, bool loopbackOnly,
                                             LANServerOptions options = {});
    // Nothing is listened to until start(). loopbackOnly binds 127.0.0.1, otherwise 0.0.0.0.
    LANServer(std::string page, bool loopbackOnly, LANServerOptions options = {});
    ~LANServer();
    LANServer(const LANServer&) = delete;
    LANServer& operator=(const LANServer&) = delete;

    // Both are called on the server's thread and must hand the value to their own thread. Set them
    // before start().
    void setOnCommand(std::function<void(const Command&)> onCommand);
    void setOnStatus(std::function<void(const Status&)> onStatus);
    // Receives each running order imported by a browser (see RemoteAPI::setOnImport).
    void setOnImport(std::function<void(std::shared_ptr<ImportJob>)> onImport);

    // Begins a fresh cycle from `port` (0: any free port).
    void start(std::uint16_t port = defaultPort);
    // Begins a fresh cycle from the base port at once, unless the server is listening.
    void retryIfDown();

    // Hand-overs from the owner, from any thread. A request in progress keeps what it has taken.
    void setDocument(std::shared_ptr<const std::string> stateJSON, std::string code);
    void setLogo(std::shared_ptr<const std::string> png);

    // The push streams open now and the bytes of events waiting in them, read on the server's thread.
    struct StreamCount {
        std::size_t streams = 0;
        std::size_t queuedBytes = 0;
    };
    StreamCount streamCount();

    // The reply to a whole request (the remote API); used by the server itself on its thread.
    HTTPReply reply(const HTTPRequest& request, double now, std::string_view client);
    RemoteAPI::Access accepts(const std::optional<std::string>& code, std::string_view client, double now);

    // The decision after each chunk, from the whole buffer and whether the peer has stopped sending.
    static Step decide(std::string_view buffer, bool finished);
    // The same from the reader's verdict on a buffer of `size` bytes.
    static Step stepFor(HTTPRequest::Read read, std::size_t size, bool finished);
    // The client identity of a remote address: its text without the port; an IPv4-mapped IPv6
    // address reads as the IPv4 address.
    static std::string clientIdentity(const asio::ip::address& address);

private:
    class Core;
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

} // namespace velmora
