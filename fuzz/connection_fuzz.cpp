// Whole connections into the running server on 127.0.0.1: the input, cut into pieces where the input
// says, is sent over a fresh loopback connection, the sending side is closed, and whatever comes back
// is read until the server closes. The server must always finish the connection within its own
// limits, and what it sends must be what the request reader decides for the same bytes: a well-formed
// reply for a whole request, "400 Bad Request" for an invalid one, nothing for an incomplete one.
// Descriptors must come back after the connections are gone.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "remote/http_reply.h"
#include "remote/http_request.h"
#include "remote/lan_server.h"

using namespace velmora;

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "connection_fuzz: %s\n", what);
        std::abort();
    }
}

struct Running {
    std::shared_ptr<LANServer> server;
    std::uint16_t port = 0;
};

Running& running() {
    static Running* instance = [] {
        auto* made = new Running;
        LANServerOptions options;
        options.requestDeadline = std::chrono::milliseconds(500);
        options.sendDeadline = std::chrono::milliseconds(2000);
        // Most inputs arrive in many small pieces, which the server reads in batches a pause apart;
        // the batched path is still taken, without a pause per input that would make each run wait.
        options.slowSenderPause = std::chrono::milliseconds(1);
        made->server = LANServer::create("<!doctype html><title>page</title>", true, options);
        std::promise<std::uint16_t> ready;
        auto once = std::make_shared<std::once_flag>();
        made->server->setOnStatus([&ready, once](const LANServer::Status& status) {
            if (status.kind == LANServer::Status::Kind::ready)
                std::call_once(*once, [&] { ready.set_value(status.port); });
        });
        made->server->setOnCommand([](const Command&) {});
        made->server->setDocument(std::make_shared<const std::string>(R"({"rev":1})"), "123456");
        made->server->setLogo(std::make_shared<const std::string>(std::string(300000, 'L')));
        made->server->start(0);
        made->port = ready.get_future().get();
        made->server->setOnStatus({});
        return made;
    }();
    return *instance;
}

int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

int connectToServer(std::uint16_t port) {
    // Loopback ports can run short for a moment when other programs on the machine open many
    // connections; only a refusal (the server no longer listening) is the server's fault.
    for (int attempt = 0;; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        require(fd >= 0, "no socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // Closing with a reset leaves no TIME_WAIT behind, so a long run never runs out of ports.
            linger abrupt{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        const int error = errno;
        ::close(fd);
        if (error == ECONNREFUSED || attempt >= 200) {
            std::fprintf(stderr, "connection_fuzz: connect: %s\n", std::strerror(error));
            require(false, "the server cannot be reached");
        }
        ::usleep(10000);
    }
}

// Everything the server sends until it closes; aborts when it neither answers nor closes in time.
std::string readAll(int fd, bool& reset) {
    std::string out;
    reset = false;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        require(left.count() > 0, "the server neither answered nor closed the connection");
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, int(left.count())) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            out.append(buffer, std::size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        reset = got < 0;
        return out;
    }
}

void checkReply(const std::string& reply) {
    require(reply.rfind("HTTP/1.1 ", 0) == 0, "no status line");
    const std::size_t headEnd = reply.find("\r\n\r\n");
    require(headEnd != std::string::npos, "no end of head");
    const std::string_view head(reply.data(), headEnd);
    const std::size_t lengthAt = head.find("\r\nContent-Length: ");
    require(lengthAt != std::string_view::npos, "no length");
    const std::size_t length = std::strtoull(reply.c_str() + lengthAt + 18, nullptr, 10);
    require(reply.size() - headEnd - 4 == length, "the body is cut short or too long");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int baseline = (running(), openDescriptors());
    static std::uint64_t runs = 0;
    const Running& server = running();

    // The first byte chooses the cuts; the rest is what the client sends.
    const unsigned cuts = size > 0 ? data[0] : 0;
    const std::string_view payload =
        size > 0 ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string_view();
    const HTTPRequest::Read expected = HTTPRequest::read(payload);

    const int fd = connectToServer(server.port);
    std::size_t sent = 0;
    unsigned seed = cuts * 2654435761u + 1;
    while (sent < payload.size()) {
        seed = seed * 1103515245u + 12345u;
        std::size_t piece = cuts == 0 ? payload.size() : 1 + (seed >> 16) % (std::size_t(cuts) * 4);
        piece = std::min(piece, payload.size() - sent);
        const ssize_t wrote = ::send(fd, payload.data() + sent, piece, MSG_NOSIGNAL);
        if (wrote <= 0)
            break; // the server has finished with us already
        sent += std::size_t(wrote);
    }
    ::shutdown(fd, SHUT_WR);
    bool reset = false;
    const std::string reply = readAll(fd, reset);
    ::close(fd);

    // Beyond the largest request the server stops reading and drops the connection, which may
    // reset it; below that every connection ends with a clean close.
    if (payload.size() <= HTTPRequest::maxBody) {
        require(!reset, "the connection was reset instead of closed");
        switch (expected.kind) {
        case HTTPRequest::Read::Kind::complete:
            checkReply(reply);
            break;
        case HTTPRequest::Read::Kind::invalid:
            require(reply == HTTPReply{"400 Bad Request", "text/plain", "Bad request"}.bytes(),
                    "an invalid request was not answered with 400");
            break;
        case HTTPRequest::Read::Kind::incomplete:
            require(reply.empty(), "an incomplete request was answered");
            break;
        }
    }

    if (++runs % 1024 == 0) {
        // The server closes its side on its own thread; give it a moment before counting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (openDescriptors() > baseline + 2 && std::chrono::steady_clock::now() < deadline)
            ::usleep(1000);
        require(openDescriptors() <= baseline + 2, "descriptors are not given back");
    }
    return 0;
}
