/*
 * Recognises one HTTP request in the bytes received so far. HTTPRequestReader::read searches for
 * the empty line that ends the head, has readHead check the head, then waits until the announced
 * body is there and builds the request with requestOf. A bad head leads to the invalid stage,
 * which is never left. Head only holds views into the buffer, so between calls the reader keeps
 * offsets and the body length instead.
 */
#include "remote/http_request.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "engine/hex.h"
#include "engine/utf8.h"

namespace velmora {
namespace {

constexpr std::string_view separator = "\r\n\r\n";

// Splits at the first delimiter that ends a non-empty piece; empty pieces are dropped and do not
// use up the one split. "a==b" gives "a" and "=b"; "=a" gives "a"; "" gives nothing.
std::size_t splitOnce(std::string_view text, char delimiter, std::string_view (&pieces)[2]) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != delimiter)
            continue;
        if (i > start) {
            pieces[count++] = text.substr(start, i - start);
            start = i + 1;
            break;
        }
        start = i + 1;
    }
    // The rest stays whole, further delimiters included: "a=b=c" gives "a" and "b=c", while "a="
    // gives only "a".
    if (start < text.size())
        pieces[count++] = text.substr(start);
    return count;
}

// Calls `piece` for every non-empty piece between separators.
template <typename Piece>
void forEachPiece(std::string_view text, char delimiter, Piece&& piece) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            piece(text.substr(start, end - start));
        start = end + 1;
    }
}

// Only `text` is folded, so `lower` must hold no capitals.
bool isAsciiCaseless(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal integer with an optional sign; nothing else, and it must fit in 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate negatively so that the most negative value still fits.
    std::int64_t value = 0;
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Refuses a digit that would take the value below lowest. The division rounds towards
        // zero: for digit 8 the limit is -922337203685477580, and that value passes and becomes
        // exactly lowest; for digit 9 the limit is -922337203685477579, so the same value is
        // refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Lowest has no positive counterpart, so 9223372036854775808 without a minus does not fit
        // and negating it would overflow.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

// Percent escapes decoded as UTF-8; none when an escape is malformed or the result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: for "%4" i + 2 equals the size, so the escape is
        // cut short.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(char(high * 16 + low));
        i += 2;
    }
    // Checked on the whole result, since one character may span several escapes, as in "%C3%A9".
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

// A repeated key keeps its last value, and "a" and "a=" both give an empty one. A value that does
// not decode is kept as received: "n=%zz" gives "%zz".
std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> result;
    forEachPiece(query, '&', [&](std::string_view pair) {
        std::string_view pieces[2];
        const std::size_t count = splitOnce(pair, '=', pieces);
        if (count == 0)
            return;
        std::string value;
        if (count == 2) {
            auto decoded = percentDecoded(pieces[1]);
            value = decoded ? std::move(*decoded) : std::string(pieces[1]);
        }
        result.insert_or_assign(std::string(pieces[0]), std::move(value));
    });
    return result;
}

} // namespace

namespace {

// What the head says, checked once it is whole.
struct Head {
    bool valid = false;
    std::string_view method;
    std::string_view target;
    std::size_t length = 0;
};

Head readHead(std::string_view head) {
    Head result;
    if (!isValidUtf8(head))
        return result;

    // Lines end only at CR LF; empty lines are kept, so the first line is always the request line.
    std::size_t lineEnd = head.find("\r\n");
    // Without a CR LF lineEnd is npos: the request line is then the whole head and the loop over
    // the headers does not run.
    const std::string_view requestLine = head.substr(0, lineEnd);

    std::size_t words = 0;
    forEachPiece(requestLine, ' ', [&](std::string_view word) {
        if (words == 0)
            result.method = word;
        else if (words == 1)
            result.target = word;
        // Words after the second are counted but not looked at, so the protocol version may be
        // anything or absent.
        ++words;
    });
    if (words < 2)
        return result;

    std::int64_t length = 0;
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        std::string_view pieces[2];
        if (splitOnce(line, ':', pieces) != 2 || !isAsciiCaseless(pieces[0], "content-length"))
            continue;
        const auto value = parseInteger(trimSpacesAndTabs(pieces[1]));
        // The last such line decides; a value that is no number, does not fit or is negative
        // counts as 0.
        length = value && *value > 0 ? *value : 0;
    }
    if (length > std::int64_t(HTTPRequest::maxBody))
        return result;
    result.length = std::size_t(length);
    result.valid = true;
    return result;
}

HTTPRequest requestOf(const Head& head, std::string_view body) {
    HTTPRequest request;
    request.method = head.method;
    std::string_view targetPieces[2];
    const std::size_t targetCount = splitOnce(head.target, '?', targetPieces);
    request.path = targetCount == 0 ? std::string_view("/") : targetPieces[0];
    if (targetCount == 2)
        request.query = parseQuery(targetPieces[1]);
    request.body = body;
    return request;
}

} // namespace

HTTPRequest::Read HTTPRequest::read(std::string_view buffer) {
    return HTTPRequestReader().read(buffer);
}

HTTPRequest::Read HTTPRequestReader::read(std::string_view buffer) {
    if (m_stage == Stage::invalid)
        return HTTPRequest::Read::invalid();
    if (m_stage == Stage::head) {
        // Fewer than four bytes not yet ruled out cannot hold the separator; this also keeps the
        // subtractions below from wrapping.
        if (buffer.size() < m_searchFrom + separator.size())
            return HTTPRequest::Read::incomplete();
        const std::size_t found = buffer.find(separator, m_searchFrom);
        if (found == std::string_view::npos) {
            // Ten bytes without a separator set m_searchFrom to 7, so with the eleventh only bytes
            // 7 to 10 are examined.
            m_searched += buffer.size() - m_searchFrom;
            // The separator may already have begun in the last three bytes.
            m_searchFrom = buffer.size() - (separator.size() - 1);
            return HTTPRequest::Read::incomplete();
        }
        m_searched += found + separator.size() - m_searchFrom;
        const Head head = readHead(buffer.substr(0, found));
        if (!head.valid) {
            m_stage = Stage::invalid;
            return HTTPRequest::Read::invalid();
        }
        m_headEnd = found;
        m_length = head.length;
        m_stage = Stage::body;
    }
    // The head was found in this buffer or a shorter earlier one, so bodyStart is at most
    // buffer.size() and the subtraction cannot wrap.
    const std::size_t bodyStart = m_headEnd + separator.size();
    if (buffer.size() - bodyStart < m_length)
        return HTTPRequest::Read::incomplete();
    // The head is split again because the buffer may have moved since an earlier call. Bytes after
    // the announced body are ignored.
    return HTTPRequest::Read::complete(
        requestOf(readHead(buffer.substr(0, m_headEnd)), buffer.substr(bodyStart, m_length)));
}

} // namespace velmora
