#pragma once
// Talking to a server on 127.0.0.1 the way the tests need: a plain TCP connection that never waits
// longer than its timeout, one HTTP request with its parsed reply, and ports that are free or held
// busy. Nothing here reaches any other address.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::test {

// A TCP connection to 127.0.0.1 that talks plainly and never waits longer than its timeout.
class Client {
public:
    explicit Client(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return m_connected; }

    // Sends everything it can; a peer that has gone away is not an error here.
    void send(std::string_view bytes);
    // Ends this side's stream (a half close); reading goes on.
    void finishSending();
    void close();

    enum class End { closed, reset, timedOut };
    struct Received {
        std::string bytes;
        End end;
    };
    // Reads until the server closes the connection, resets it, or the timeout has passed since
    // the call.
    Received readAll();

private:
    int m_fd = -1;
    bool m_connected = false;
    std::chrono::milliseconds m_timeout;
};

// One request on a fresh connection; the whole reply as received.
std::string exchange(std::uint16_t port, std::string_view request);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    int status = 0; // 0 when no whole status line and header block came back
    std::string reason;
    std::string head; // the status line and the header lines as received, without the blank line
    HeaderList headers;
    std::string body;

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// Reads an HTTP/1.x reply; a reply without a whole head has status 0 and only a body of nothing.
HttpReply parseHttpReply(std::string_view bytes);

// One HTTP/1.1 request on a fresh connection to 127.0.0.1, read until the server closes it or
// `timeout` passes. Host and Content-Length are sent unless `headers` names them.
HttpReply httpRequest(std::uint16_t port, std::string_view method, std::string_view target,
                      std::string_view body = {}, const HeaderList& headers = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
HttpReply httpGet(std::uint16_t port, std::string_view target, const HeaderList& headers = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
HttpReply httpPost(std::uint16_t port, std::string_view target, std::string_view body,
                   const HeaderList& headers = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A UDP socket bound to 127.0.0.1 on a port the system picks, which `port` receives: a desk or a
// device that sends datagrams and receives what is sent back. The caller closes it.
int boundUdpSocket(std::uint16_t& port, bool nonBlocking = false);

// A listening socket on 127.0.0.1 that keeps a port busy for as long as it lives.
class PortBlocker {
public:
    explicit PortBlocker(std::uint16_t port);
    ~PortBlocker();
    PortBlocker(const PortBlocker&) = delete;
    PortBlocker& operator=(const PortBlocker&) = delete;
    bool listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

// Whether a listener could be opened on the port of 127.0.0.1 now.
bool portIsFree(std::uint16_t port);

// The first of `count` consecutive ports of 127.0.0.1 that are free now, picked at random in
// 20000..59999, away from the program's own default.
std::uint16_t freePorts(int count = 1);
inline std::uint16_t freePort() {
    return freePorts(1);
}

} // namespace velmora::test
