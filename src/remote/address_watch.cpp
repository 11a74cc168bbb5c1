/*
 * Subscribes a kernel routing socket to link and IPv4 address messages and reduces what arrives to
 * one yes or no. The constructor stores the descriptor in m_fd only once bind() has succeeded, and
 * drain() and the destructor both test for -1. drain() looks at message types alone, so the caller
 * learns that something changed but not what.
 */
#include "remote/address_watch.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {

AddressWatch::AddressWatch() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

AddressWatch::~AddressWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AddressWatch::drain() {
    if (m_fd < 0)
        return false;
    bool changed = false;
    // Aligned because the headers are read in place; one recv() may return several messages, which
    // the inner loop walks.
    alignas(nlmsghdr) std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // ENOBUFS: the kernel dropped messages; what they said is unknown, so assume a change.
            if (errno == ENOBUFS)
                changed = true;
            // Also the normal way out: with the queue empty, the non-blocking recv() fails with
            // EAGAIN.
            return changed;
        }
        if (got == 0)
            return changed;
        auto remaining = static_cast<unsigned>(got);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            switch (message->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK:
            case RTM_NEWADDR:
            case RTM_DELADDR:
                changed = true;
                break;
            default:
                break;
            }
        }
    }
}

} // namespace velmora
