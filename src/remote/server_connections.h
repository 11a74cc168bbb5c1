#pragma once
// The server's accepted connections, each from its first byte to its close: one request read within
// the request deadline, one reply handed over within the send deadline, then the sending side shut
// and the client's late bytes read and discarded until it closes or the linger deadline passes. At
// most 64 connections count against the gate at once; a connection is counted out exactly once,
// when its reply is out or when it closes, whichever is first. Everything runs on the server's
// thread; callbacks hold this object weakly, and whatever one connection throws ends only it.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <sys/socket.h>

#include <asio/io_context.hpp>

#include "remote/connection_gate.h"
#include "remote/event_streams.h"
#include "remote/http_reply.h"
#include "remote/lan_server.h"
#include "remote/remote_api.h"
#include "remote/watch_set.h"

namespace velmora {

class ServerConnections : public std::enable_shared_from_this<ServerConnections> {
public:
    // `io` and `api` must outlive this object; `clock` gives seconds since 1970 for each reply. A
    // request for "GET /events" hands its connection to `streams` (none: it is not found).
    ServerConnections(asio::io_context& io, const LANServerOptions& options, RemoteAPI& api,
                      std::function<double()> clock, std::shared_ptr<EventStreams> streams = nullptr);
    ~ServerConnections();

    // Takes over an accepted non-blocking descriptor from `peer`; closes it at once when the gate is
    // full. Never throws.
    void serve(int descriptor, const sockaddr_storage& peer) noexcept;

private:
    struct Link;
    using LinkPtr = std::shared_ptr<Link>;

    void receive(const LinkPtr& link);
    bool consume(const LinkPtr& link, std::size_t received, bool finished);
    void awaitBytes(const LinkPtr& link);
    void watch(const LinkPtr& link, std::chrono::steady_clock::time_point due);
    void unwatch(const LinkPtr& link);
    LinkPtr waitingOn(int descriptor) const;
    void readable(int descriptor);
    void overdue(int descriptor);
    void answer(const LinkPtr& link, WireReply reply);
    void awaitOwner(const LinkPtr& link, std::shared_ptr<ImportJob> job);
    void handOver(const LinkPtr& link);
    void linger(const LinkPtr& link);
    void drop(const LinkPtr& link);
    template <typename Work>
    void guarded(const LinkPtr& link, Work&& work) noexcept;
    bool adopt(const LinkPtr& link);
    void armDeadline(const LinkPtr& link, std::chrono::steady_clock::time_point at, bool sending);
    void closeLink(Link& link);

    asio::io_context& m_io;
    const LANServerOptions m_options;
    RemoteAPI& m_api;
    const std::function<double()> m_clock;
    const std::shared_ptr<EventStreams> m_streams;

    // Carries replies the owner gives later, from its thread onto the server's, for as long as the
    // server runs.
    struct Mailbox;
    std::shared_ptr<Mailbox> m_mailbox;
    std::shared_ptr<ConnectionGate> m_gate = ConnectionGate::create();
    int m_lingering = 0; // links waiting for their client to close after the reply
    // Links waiting in m_waiting for their request or for their client's close, by descriptor.
    std::unordered_map<int, LinkPtr> m_links;
    std::shared_ptr<WatchSet> m_waiting;
    // Every receive lands here first; only a request that spans chunks is copied into its link.
    std::unique_ptr<char[]> m_scratch{new char[LANServer::receiveChunk]};
};

} // namespace velmora
