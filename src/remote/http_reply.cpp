/*
 * Puts replies into the bytes that go over the connection. HTTPReply::bytes() writes the head with
 * appendHead and then the body, taking Content-Length from the body itself so that the two agree.
 * WireReply::joined() copies its pieces into one string.
 */
#include "remote/http_reply.h"

#include <charconv>

namespace velmora {

void HTTPReply::appendHead(std::string& out, std::string_view status, std::string_view type,
                           std::size_t length, std::string_view disposition) {
    // The longest 64-bit length has 20 digits, so the buffer suffices and to_chars needs no error
    // check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, length).ptr;
    out.append("HTTP/1.1 ").append(status).append("\r\n");
    out.append("Content-Type: ").append(type).append("\r\n");
    out.append("Content-Length: ").append(digits, end).append("\r\n");
    if (!disposition.empty())
        out.append("Content-Disposition: ").append(disposition).append("\r\n");
    out.append("Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

std::string HTTPReply::bytes() const {
    std::string out;
    out.reserve(128 + status.size() + type.size() + disposition.size() + body.size());
    appendHead(out, status, type, body.size(), disposition);
    out.append(body);
    return out;
}

std::string WireReply::joined() const {
    std::string out;
    out.reserve(size());
    out.append(front);
    if (shared)
        out.append(*shared);
    out.append(back);
    return out;
}

} // namespace velmora
