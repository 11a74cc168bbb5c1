#include "support/loopback.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <random>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace velmora::test {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool sameWithoutCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // casts.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

Client::Client(std::uint16_t port, std::chrono::milliseconds timeout)
    : m_timeout(timeout) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    timeval tv{};
    tv.tv_sec = timeout.count() / 1000;
    // 1500 ms becomes 1 s and 500,000 µs. On Linux this limit holds for connect as well as for
    // send.
    tv.tv_usec = (timeout.count() % 1000) * 1000;
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const sockaddr_in address = loopback(port);
    m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

Client::~Client() {
    close();
}

void Client::send(std::string_view bytes) {
    while (m_fd >= 0 && !bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test process. The kernel may take only part of the bytes, so the rest goes round
        // again.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(std::size_t(sent));
    }
}

// Closes the sending half only: the peer sees the end of the input while its answer can still be
// read.
void Client::finishSending() {
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

void Client::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close, such as the destructor's, do nothing instead of closing a descriptor
    // number that has since been reused.
    m_fd = -1;
}

Client::Received Client::readAll() {
    Received result{{}, End::reset};
    if (m_fd < 0)
        return result;
    // One deadline covers the whole read, so a peer that trickles bytes cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    char chunk[65536];
    for (;;) {
        // Rounded up: 0.4 ms left becomes 1, not 0, which would end the wait early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.end = End::timedOut;
            return result;
        }
        pollfd waiting{m_fd, POLLIN, 0};
        // poll takes an int, so a wait is cut at about 12 days and the loop begins another.
        const int ready = ::poll(&waiting, 1, int(std::min<std::int64_t>(left.count(), 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue; // the deadline is looked at again above
        // Does not block even if poll woke for nothing; EAGAIN then leads back to the deadline
        // check.
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            result.bytes.append(chunk, std::size_t(n));
        } else if (n == 0) {
            result.end = End::closed;
            return result;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            result.end = End::reset;
            return result;
        }
    }
}

std::string exchange(std::uint16_t port, std::string_view request) {
    Client client(port);
    client.send(request);
    return client.readAll().bytes;
}

// With a repeated name the first one wins; the others are found only in `headers`.
std::optional<std::string> HttpReply::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameWithoutCase(key, name))
            return value;
    return std::nullopt;
}

// The reply stays unfilled unless the blank line has arrived and the status line is well formed.
HttpReply parseHttpReply(std::string_view bytes) {
    HttpReply reply;
    const std::size_t split = bytes.find("\r\n\r\n");
    if (split == std::string_view::npos)
        return reply;
    const std::string_view head = bytes.substr(0, split);
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 200 OK": a version, a three-digit code, the reason.
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' ')
        return reply;
    int status = 0;
    // Parsing stops at the first non-digit, so "20x" ends short of the third character and is
    // refused, as is "099" for being below 100.
    const auto [end, error] = std::from_chars(statusLine.data() + 9, statusLine.data() + 12, status);
    if (error != std::errc() || end != statusLine.data() + 12 || status < 100)
        return reply;
    if (statusLine.size() > 12 && statusLine[12] != ' ')
        return reply;
    reply.status = status;
    // "HTTP/1.1 200", with or without a trailing space, gives an empty reason.
    reply.reason = statusLine.size() > 13 ? std::string(statusLine.substr(13)) : std::string();
    reply.head = std::string(head);
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        reply.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                   std::string(trimmed(line.substr(colon + 1))));
    }
    // Taken as received: neither Content-Length nor a chunked coding is applied.
    reply.body = std::string(bytes.substr(split + 4));
    return reply;
}

// No Connection header is added, so a server that keeps the connection open makes this last the
// whole timeout; what came by then is still parsed.
HttpReply httpRequest(std::uint16_t port, std::string_view method, std::string_view target,
                      std::string_view body, const HeaderList& headers, std::chrono::milliseconds timeout) {
    // A header given by the caller replaces the default, which lets a test send a differing
    // Content-Length.
    const auto named = [&](std::string_view name) {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto& h) { return sameWithoutCase(h.first, name); });
    };
    std::string request;
    request.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
    if (!named("Host"))
        request.append("Host: 127.0.0.1\r\n");
    if (!named("Content-Length"))
        request.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    for (const auto& [name, value] : headers)
        request.append(name).append(": ").append(value).append("\r\n");
    request.append("\r\n").append(body);

    Client client(port, timeout);
    if (!client.connected())
        return {};
    client.send(request);
    return parseHttpReply(client.readAll().bytes);
}

HttpReply httpGet(std::uint16_t port, std::string_view target, const HeaderList& headers,
                  std::chrono::milliseconds timeout) {
    return httpRequest(port, "GET", target, {}, headers, timeout);
}

HttpReply httpPost(std::uint16_t port, std::string_view target, std::string_view body,
                   const HeaderList& headers, std::chrono::milliseconds timeout) {
    return httpRequest(port, "POST", target, body, headers, timeout);
}

PortBlocker::PortBlocker(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopback(port);
    m_listening = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(m_fd, 16) == 0;
}

PortBlocker::~PortBlocker() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool portIsFree(std::uint16_t port) {
    // The temporary is destroyed before the caller gets the answer, so the port is released again.
    return PortBlocker(port).listening();
}

// Returns the first of `count` consecutive ports. They are not reserved.
std::uint16_t freePorts(int count) {
    if (count < 1 || count > 1000)
        throw std::invalid_argument("freePorts: count out of range");
    static std::mt19937 random{std::random_device{}()};
    // For 3 ports the highest start is 59996, so the last port is at most 59998.
    std::uniform_int_distribution<int> pick(20000, 59999 - count);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const auto first = std::uint16_t(pick(random));
        bool free = true;
        for (int i = 0; i < count && free; ++i)
            free = portIsFree(std::uint16_t(first + i));
        if (free)
            return first;
    }
    throw std::runtime_error("freePorts: no free ports on 127.0.0.1");
}

int boundUdpSocket(std::uint16_t& port, bool nonBlocking) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    // sin_port stays 0, so the kernel picks a port, which getsockname then reads back. The caller
    // must close the descriptor.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace velmora::test
