#pragma once
// One HTTP/1.1 request as this server understands it: method, path, query and body, nothing more.
// HTTPRequest::read decides from all bytes received so far whether a whole request is there; it keeps
// no state and is simply called again, from the start of the buffer, whenever the buffer has grown.
// A request may announce at most maxBody (256 KiB) of body.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace velmora {

struct HTTPRequest {
    std::string method;                       // as received; case matters
    std::string path;                         // target up to the first "?", not decoded
    std::map<std::string, std::string> query; // keys as received, values percent-decoded where possible
    std::string body;                         // exactly Content-Length bytes

    static constexpr std::size_t maxBody = 262144;

    struct Read;
    static Read read(std::string_view buffer);

    friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;
};

// The reader's verdict; `request` is meaningful only when `kind` is complete.
struct HTTPRequest::Read {
    enum class Kind { complete, incomplete, invalid };
    Kind kind = Kind::incomplete;
    HTTPRequest request;

    static Read complete(HTTPRequest request) { return {Kind::complete, std::move(request)}; }
    static Read incomplete() { return {Kind::incomplete, {}}; }
    static Read invalid() { return {Kind::invalid, {}}; }

    friend bool operator==(const Read&, const Read&) = default;
};

} // namespace velmora
