// The HTTP request reader and the remote API behind it, on arbitrary bytes. Besides not crashing:
// a request found complete in a prefix is the same request in the whole buffer, an invalid prefix
// stays invalid, the server's step agrees with the reader, and every reply is well formed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "remote/http_request.h"
#include "remote/lan_server.h"
#include "remote/remote_api.h"

using velmora::HTTPRequest;
using velmora::LANServer;
using velmora::RemoteAPI;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

RemoteAPI& api() {
    static RemoteAPI* instance = [] {
        auto* made = new RemoteAPI("<!doctype html><title>page</title>");
        made->setDocument(std::make_shared<const std::string>(R"({"rev":1})"), "123456");
        made->setLogo(std::make_shared<const std::string>("\x89PNG\r\n\x1a\n"));
        made->setOnCommand([](const velmora::Command& command) {
            require(velmora::Command::fromJson(command.toJson()) == command);
        });
        return made;
    }();
    return *instance;
}

void checkWellFormed(const std::string& reply) {
    require(reply.rfind("HTTP/1.1 ", 0) == 0);
    const std::size_t headEnd = reply.find("\r\n\r\n");
    require(headEnd != std::string::npos);
    const std::string_view head(reply.data(), headEnd);
    const std::size_t lengthAt = head.find("\r\nContent-Length: ");
    require(lengthAt != std::string_view::npos);
    const std::size_t length = std::strtoull(reply.c_str() + lengthAt + 18, nullptr, 10);
    require(reply.size() - headEnd - 4 == length);
    require(head.find("\r\nConnection: close") != std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    const HTTPRequest::Read read = HTTPRequest::read(whole);

    // A cut chosen by the input itself, so that the fuzzer can steer it.
    const std::size_t cut =
        size == 0 ? 0 : (std::size_t(data[0]) * 257 + std::size_t(data[size - 1])) % (size + 1);
    const HTTPRequest::Read prefix = HTTPRequest::read(whole.substr(0, cut));
    if (prefix.kind == HTTPRequest::Read::Kind::complete)
        require(read == prefix);
    if (prefix.kind == HTTPRequest::Read::Kind::invalid)
        require(read.kind == HTTPRequest::Read::Kind::invalid);

    // The reader that resumes where it stopped agrees with a fresh read at every size it is shown.
    velmora::HTTPRequestReader reader;
    std::size_t shown = 0;
    for (int piece = 0; piece < 8 && shown < size; ++piece) {
        shown = std::min(size, shown + 1 + std::size_t(data[(shown * 31 + 7) % size]) % 97);
        const std::string_view prefix = whole.substr(0, shown);
        require(reader.read(prefix) == HTTPRequest::read(prefix));
    }
    require(reader.read(whole) == read);

    for (const bool finished : {false, true}) {
        const LANServer::Step step = LANServer::decide(whole, finished);
        switch (read.kind) {
        case HTTPRequest::Read::Kind::complete:
            require(step.kind == LANServer::Step::Kind::answer && step.request == read.request);
            break;
        case HTTPRequest::Read::Kind::invalid:
            require(step.kind == LANServer::Step::Kind::reject);
            break;
        case HTTPRequest::Read::Kind::incomplete:
            require(step.kind == (finished || size > HTTPRequest::maxBody ? LANServer::Step::Kind::drop
                                                                          : LANServer::Step::Kind::wait));
            break;
        }
    }

    if (read.kind == HTTPRequest::Read::Kind::complete) {
        const HTTPRequest& request = read.request;
        require(!request.method.empty() && !request.path.empty());
        require(request.method.find(' ') == std::string::npos);
        require(request.path.find('?') == std::string::npos);
        require(request.body.size() <= HTTPRequest::maxBody);
        // The lock-out clock moves with the input so that both sides of it are reached.
        const double now = 1700000000.0 + double(size % 97);
        checkWellFormed(api().respond(request, now, "192.0.2.1").joined());
    }
    return 0;
}
