#pragma once
// One HTTP reply and its wire form. Every reply carries exactly the headers Content-Type,
// Content-Length, Cache-Control: no-store and Connection: close, in that order, because each
// connection carries one request and is closed after the reply. A download also names its file
// (Content-Disposition, after Content-Length).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

struct HTTPReply {
    std::string status; // code and reason phrase, e.g. "200 OK"
    std::string type;   // Content-Type value
    std::string body;
    std::string disposition{}; // Content-Disposition value; empty: no such header

    std::string bytes() const;

    // Appends the head (status line, headers and the empty line) for a body of `length` bytes.
    static void appendHead(std::string& out, std::string_view status, std::string_view type,
                           std::size_t length, std::string_view disposition = {});

    friend bool operator==(const HTTPReply&, const HTTPReply&) = default;
};

// A reply's wire form in up to three pieces, so that large bodies (page, logo, state document) go out
// from the owner's immutable buffer without being copied: `front`, then the bytes of `shared` (if
// any), then `back`. `back` must point at storage that outlives the send (a string literal).
struct WireReply {
    std::string front;
    std::shared_ptr<const std::string> shared;
    std::string_view back;

    std::size_t size() const { return front.size() + (shared ? shared->size() : 0) + back.size(); }
    std::string joined() const;
};

} // namespace velmora
