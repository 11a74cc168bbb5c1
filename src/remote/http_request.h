#pragma once
// One HTTP/1.1 request as this server understands it: method, path, query and body, nothing more.
// HTTPRequest::read decides from all bytes received so far whether a whole request is there.
// HTTPRequestReader gives the same verdicts for a buffer that grows, looking at each byte a bounded
// number of times, so a client that trickles its head in byte by byte costs little more than one that
// sends it whole.
// A request may announce at most maxBody (256 KiB) of body, after a head of at most maxHead (16 KiB).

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
    // Room for the head on top of the largest body: a request is given up only once it is larger
    // than both together, so every body the server accepts can arrive in any number of pieces.
    static constexpr std::size_t maxHead = 16384;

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

// Reads one request from a buffer that only ever grows at its end (the bytes already given never
// change). Each call returns what HTTPRequest::read would for the whole buffer, but the search for the
// end of the head resumes where the last call stopped and the head is read once, when it is whole.
class HTTPRequestReader {
public:
    HTTPRequest::Read read(std::string_view buffer);

    // Bytes examined in the search for the end of the head, over all calls so far: at most four
    // times the buffer's size, however it grew.
    std::size_t searched() const { return m_searched; }

private:
    enum class Stage { head, body, invalid };
    Stage m_stage = Stage::head;
    std::size_t m_searchFrom = 0; // no end of head starts before this
    std::size_t m_searched = 0;
    std::size_t m_headEnd = 0; // where "\r\n\r\n" begins, once found
    std::size_t m_length = 0;  // the announced body length, once the head is whole
};

} // namespace velmora
