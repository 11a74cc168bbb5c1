#pragma once
// The identity the lock-out counts misses under, for a peer's socket address as the kernel gives it
// (accept, recvfrom): the same text `LANServer::clientIdentity` gives for the address.

#include <cstring>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

#include <asio/ip/address.hpp>

#include "remote/lan_server.h"

namespace velmora {

inline std::string peerIdentity(const sockaddr_storage& peer) {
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

} // namespace velmora
