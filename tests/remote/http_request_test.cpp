/*
 * Checks how raw bytes turn into a request and how a reply turns into bytes. Named rows pair a
 * buffer with the expected Read: incomplete, invalid, or complete with a request. Two table tests
 * run on each row, one reading the buffer in one call, the other feeding a growing buffer to a
 * reader that keeps its place. Separate tests cover the cost of a slowly growing head and the
 * exact bytes of replies.
 */
#include "remote/http_request.h"

#include <gtest/gtest.h>

#include "remote/http_reply.h"
#include "test_support.h"

namespace velmora {
namespace {

using Read = HTTPRequest::Read;

HTTPRequest request(std::string method, std::string path, std::map<std::string, std::string> query = {},
                    std::string body = {}) {
    return HTTPRequest{std::move(method), std::move(path), std::move(query), std::move(body)};
}

Read get(std::string path, std::map<std::string, std::string> query = {}) {
    return Read::complete(request("GET", std::move(path), std::move(query)));
}

// The value goes straight after the colon, so a row controls the whitespace itself: " 10" gives
// "Content-Length: 10", "+3" gives "Content-Length:+3". The body's real size is not checked
// against the value, which lets rows send too little or too much.
std::string withLength(std::string_view value, std::string_view body = {}) {
    return "POST /cmd HTTP/1.1\r\nContent-Length:" + std::string(value) + "\r\n\r\n" + std::string(body);
}

struct ReadCase {
    const char* name;
    std::string buffer;
    Read expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Printing the name keeps buffers of up to 262 kB and non-UTF-8 bytes out of failure
// messages.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderTable : public testing::TestWithParam<ReadCase> {};

TEST_P(ReaderTable, ReadsTheBufferAsExpected) {
    EXPECT_EQ(HTTPRequest::read(GetParam().buffer), GetParam().expected);
}

// The reader that resumes where it stopped must agree with a fresh read of the whole buffer at every
// size the buffer passes through (byte by byte for short buffers, in odd steps for long ones).
TEST_P(ReaderTable, AGrowingBufferGetsTheWholeBufferVerdictAtEverySize) {
    const std::string& whole = GetParam().buffer;
    // Single-byte steps cut short buffers at each position, including between a CR and its LF.
    // Since each step also does a fresh read of the prefix, that would be quadratic for long ones:
    // the 70030-byte buffer below takes 18 steps instead.
    const std::size_t step = whole.size() > 4096 ? 4093 : 1;
    HTTPRequestReader reader;
    for (std::size_t size = 0; size < whole.size(); size += step) {
        const std::string_view prefix = std::string_view(whole).substr(0, size);
        ASSERT_EQ(reader.read(prefix), HTTPRequest::read(prefix)) << "after " << size << " bytes";
    }
    // The loop stops short of the full size, so this call is the first to see the last bytes; for
    // the empty buffer it is the first call of all.
    EXPECT_EQ(reader.read(whole), GetParam().expected);
    EXPECT_EQ(reader.read(whole), GetParam().expected) << "asked again without new bytes";
}

// Ends in two line feeds but holds no CR, so a reader that accepted bare LF as a line end would
// wrongly complete it.
const std::string bareLineFeeds = "GET /state HTTP/1.1\nHost: a\n" + std::string(70000, 'x') + "\n\n";

// A head ends only at CR LF CR LF, and its first line needs two words separated by spaces. A tab
// does not separate, so "/a\tHTTP/1.1" is one path. The first line counts even when empty, which
// makes a leading CR LF invalid instead of skipped.
INSTANTIATE_TEST_SUITE_P(
    Heads, ReaderTable,
    testing::Values(
        ReadCase{"EmptyBuffer", "", Read::incomplete()},
        ReadCase{"OnlyTheRequestLine", "GET /state HTTP/1.1\r\n", Read::incomplete()},
        ReadCase{"HeadersWithoutTheEmptyLine", "GET /state HTTP/1.1\r\nHost: a\r\n", Read::incomplete()},
        ReadCase{"BareLineFeedsNeverEndTheHead", bareLineFeeds, Read::incomplete()},
        ReadCase{"LoneCarriageReturnsNeverEndTheHead", "GET / HTTP/1.1\r\r\r\r", Read::incomplete()},
        ReadCase{"PlainGet", "GET /state HTTP/1.1\r\n\r\n", get("/state")},
        ReadCase{"RunsOfSpacesActAsOne", "GET  /  HTTP/1.1\r\n\r\n", get("/")},
        ReadCase{"NoVersionNeeded", "GET /display\r\n\r\n", get("/display")},
        ReadCase{"ExtraWordsIgnored", "GET /a HTTP/1.1 extra\r\n\r\n", get("/a")},
        ReadCase{"MethodKeepsItsCase", "get / HTTP/1.1\r\n\r\n", Read::complete(request("get", "/"))},
        ReadCase{"TabIsNotASeparator", "GET /a\tHTTP/1.1\r\n\r\n", get("/a\tHTTP/1.1")},
        ReadCase{"SingleWordIsInvalid", "GET\r\n\r\n", Read::invalid()},
        ReadCase{"EmptyRequestLineIsInvalid", "\r\n\r\n", Read::invalid()},
        ReadCase{"LeadingEmptyLineIsTheRequestLine", "\r\nGET / HTTP/1.1\r\n\r\n", Read::invalid()},
        ReadCase{
            "UnknownHeadersIgnored",
            "GET /state HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n",
            get("/state")}));

// The limit of 262144 is inclusive, and 262145 is refused from the head alone, before any body
// arrives. A value that is not a plain number counts as zero, so the request completes at once
// with an empty body and "xyz" is left out. A length shorter than the data cuts it: 10 keeps
// "1234567890" of twelve bytes. With repeated headers the last one counts, so 100 followed by 3
// does not wait for 100 bytes.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ReaderTable,
    testing::Values(
        ReadCase{"BodyNotYetComplete", withLength(" 10", "123456789"), Read::incomplete()},
        ReadCase{"BodyCutToTheLength", withLength(" 10", "1234567890AB"),
                 Read::complete(request("POST", "/cmd", {}, "1234567890"))},
        ReadCase{"AboveTheLimitBeforeTheBody", withLength(" 262145"), Read::invalid()},
        ReadCase{"AtTheLimitWaitsForTheBody", withLength(" 262144"), Read::incomplete()},
        ReadCase{"AtTheLimitWithTheBody", withLength(" 262144", std::string(262144, 'b')),
                 Read::complete(request("POST", "/cmd", {}, std::string(262144, 'b')))},
        ReadCase{"LettersCountAsZero", withLength(" abc", "xyz"), Read::complete(request("POST", "/cmd"))},
        ReadCase{"NegativeCountsAsZero", withLength(" -5", "xyz"), Read::complete(request("POST", "/cmd"))},
        ReadCase{"NothingAfterTheColonCountsAsZero", withLength("", "xyz"),
                 Read::complete(request("POST", "/cmd"))},
        ReadCase{"OverflowCountsAsZero", withLength(" 99999999999999999999", "xyz"),
                 Read::complete(request("POST", "/cmd"))},
        ReadCase{"HexCountsAsZero", withLength(" 0x3", "xyz"), Read::complete(request("POST", "/cmd"))},
        ReadCase{"InnerSpaceCountsAsZero", withLength(" 1 2", "xyz"),
                 Read::complete(request("POST", "/cmd"))},
        ReadCase{"PlusSignAllowed", withLength("+3", "xyz"),
                 Read::complete(request("POST", "/cmd", {}, "xyz"))},
        ReadCase{"SpacesAndTabsTrimmed", withLength(" \t3\t ", "xyz"),
                 Read::complete(request("POST", "/cmd", {}, "xyz"))},
        ReadCase{"NameInAnyCase", "POST /cmd\r\ncOnTeNt-LeNgTh:3\r\n\r\nxyz",
                 Read::complete(request("POST", "/cmd", {}, "xyz"))},
        ReadCase{"SpaceBeforeTheColonHidesTheHeader", "POST /cmd\r\nContent-Length : 3\r\n\r\nxyz",
                 Read::complete(request("POST", "/cmd"))},
        ReadCase{"LastHeaderCounts", "POST /cmd\r\nContent-Length: 100\r\nContent-Length: 3\r\n\r\nxyz",
                 Read::complete(request("POST", "/cmd", {}, "xyz"))},
        ReadCase{"LoneCarriageReturnDoesNotSplitAHeaderLine",
                 "POST /cmd\r\nX: 1\rContent-Length: 3\r\n\r\nxyz", Read::complete(request("POST", "/cmd"))},
        ReadCase{"BodyNeedNotBeUtf8", withLength("2", "\xff\xfe"),
                 Read::complete(request("POST", "/cmd", {}, "\xff\xfe"))}));

// The first '?' splits path from query and the first '=' splits key from value, but empty pieces
// are skipped: "=1" gives the key "1" with an empty value, and "?a=1" gives the path "a=1" with no
// query. Only values are decoded, and one that is malformed or would not be UTF-8 stays as
// written, so "%FF" remains three characters.
INSTANTIATE_TEST_SUITE_P(
    Targets, ReaderTable,
    testing::Values(
        ReadCase{"EscapedSpaceDecoded", "GET /cmd?a=12%2034 HTTP/1.1\r\n\r\n", get("/cmd", {{"a", "12 34"}})},
        ReadCase{"MalformedEscapeKept", "GET /c?a=%zz HTTP/1.1\r\n\r\n", get("/c", {{"a", "%zz"}})},
        ReadCase{"TruncatedEscapeKept", "GET /c?a=1%4 HTTP/1.1\r\n\r\n", get("/c", {{"a", "1%4"}})},
        ReadCase{"EscapedNonUtf8Kept", "GET /c?a=%FF HTTP/1.1\r\n\r\n", get("/c", {{"a", "%FF"}})},
        ReadCase{"EscapedUtf8Decoded", "GET /c?a=%C3%A9 HTTP/1.1\r\n\r\n", get("/c", {{"a", "\xC3\xA9"}})},
        ReadCase{"KeysNotDecoded", "GET /c?%61=1 HTTP/1.1\r\n\r\n", get("/c", {{"%61", "1"}})},
        ReadCase{"LastRepeatWins", "GET /c?a=1&a=2 HTTP/1.1\r\n\r\n", get("/c", {{"a", "2"}})},
        ReadCase{"KeysWithoutValues", "GET /c?a&b= HTTP/1.1\r\n\r\n", get("/c", {{"a", ""}, {"b", ""}})},
        ReadCase{"SecondEqualsBelongsToTheValue", "GET /c?a==b HTTP/1.1\r\n\r\n", get("/c", {{"a", "=b"}})},
        ReadCase{"LeadingEqualsDropped", "GET /c?=1 HTTP/1.1\r\n\r\n", get("/c", {{"1", ""}})},
        ReadCase{"PlusStaysPlus", "GET /c?x=1+2 HTTP/1.1\r\n\r\n", get("/c", {{"x", "1+2"}})},
        ReadCase{"EmptyPairsSkipped", "GET /c?&&a=1& HTTP/1.1\r\n\r\n", get("/c", {{"a", "1"}})},
        ReadCase{"SecondQuestionMarkBelongsToTheQuery", "GET /c?a=1?b=2 HTTP/1.1\r\n\r\n",
                 get("/c", {{"a", "1?b=2"}})},
        ReadCase{"LoneQuestionMarkIsTheRoot", "GET ? HTTP/1.1\r\n\r\n", get("/")},
        ReadCase{"QueryWithoutPathBecomesThePath", "GET ?a=1 HTTP/1.1\r\n\r\n", get("a=1")},
        ReadCase{"TrailingQuestionMarkDropped", "GET /state? HTTP/1.1\r\n\r\n", get("/state")},
        ReadCase{"PathNotDecoded", "GET /%73tate HTTP/1.1\r\n\r\n", get("/%73tate")}));

// The head must be valid UTF-8, headers included, while the body is exempt (see
// BodyNeedNotBeUtf8). The refused forms are C0 AF, a two-byte spelling of '/'; ED A0 80, the
// surrogate U+D800; E2 82, a three-byte sequence lacking its last byte; and F4 90 80 80, which is
// U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Encoding, ReaderTable,
    testing::Values(
        ReadCase{"Utf8PathKept", "GET /\xC3\xA9 HTTP/1.1\r\n\r\n", get("/\xC3\xA9")},
        ReadCase{"InvalidByteInTheHead", "GET /\xFF HTTP/1.1\r\n\r\n", Read::invalid()},
        ReadCase{"InvalidByteInAHeader", "GET / HTTP/1.1\r\nX: \x80\r\n\r\n", Read::invalid()},
        ReadCase{"OverlongFormInvalid", "GET /\xC0\xAF HTTP/1.1\r\n\r\n", Read::invalid()},
        ReadCase{"SurrogateInvalid", "GET /\xED\xA0\x80 HTTP/1.1\r\n\r\n", Read::invalid()},
        ReadCase{"CutSequenceInvalid", "GET /\xE2\x82 HTTP/1.1\r\n\r\n", Read::invalid()},
        ReadCase{"BeyondUnicodeInvalid", "GET /\xF4\x90\x80\x80 HTTP/1.1\r\n\r\n", Read::invalid()},
        ReadCase{"FourByteFormValid", "GET /\xF0\x9F\x8E\xA4 HTTP/1.1\r\n\r\n", get("/\xF0\x9F\x8E\xA4")}));

TEST(HTTPReader, RereadingAGrowingBufferFindsTheRequestOnceWhole) {
    // The body is exactly 14 bytes, matching Content-Length. A smaller length would complete the
    // request before the last byte and break the loop's expectation.
    const std::string whole = "POST /cmd?code=1 HTTP/1.1\r\nContent-Length: 14\r\n\r\n{\"op\":\"start\"}";
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(HTTPRequest::read(std::string_view(whole).substr(0, cut)), Read::incomplete()) << cut;
    EXPECT_EQ(HTTPRequest::read(whole),
              Read::complete(request("POST", "/cmd", {{"code", "1"}}, "{\"op\":\"start\"}")));
}

// A client that sends a never-ending head one byte at a time must not make every byte cost a search
// of everything before it.
TEST(HTTPReader, AHeadTrickledInByteByByteIsSearchedOnceOver) {
    HTTPRequestReader reader;
    std::string buffer = "GET /state HTTP/1.1\r\nX: ";
    for (int i = 0; i < 100000; ++i) {
        // Each CR could begin the end of the head, so this is the worst filler for a resuming
        // search. The string may move as it grows, so the reader is handed the whole buffer again
        // each time.
        buffer.push_back('\r');
        ASSERT_EQ(reader.read(buffer), Read::incomplete());
    }
    // The final buffer has 100024 bytes, so the bound is 400096. Starting over on each call would
    // cost about five billion.
    EXPECT_LE(reader.searched(), 4 * buffer.size());
    // The first CR of the terminator is already in the buffer, so a search that began at the new
    // bytes would miss it.
    buffer += "\n\r\n";
    EXPECT_EQ(reader.read(buffer), get("/state")) << "the head ends at the first CR LF CR LF";
}

TEST(HTTPWriter, WritesExactlyTheFiveHeadersThenTheBody) {
    const HTTPReply reply{"200 OK", "application/json", "{\"ok\":true}"};
    // Comparing the whole string also fixes the header order and rules out extra headers. The body
    // {"ok":true} is 11 bytes.
    EXPECT_EQ(reply.bytes(), "HTTP/1.1 200 OK\r\n"
                             "Content-Type: application/json\r\n"
                             "Content-Length: 11\r\n"
                             "Cache-Control: no-store\r\n"
                             "Connection: close\r\n"
                             "\r\n"
                             "{\"ok\":true}");
}

TEST(HTTPWriter, EmptyBodyEndsWithTheEmptyLine) {
    const HTTPReply reply{"404 Not Found", "text/plain", ""};
    EXPECT_EQ(reply.bytes(), "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
                             "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

TEST(HTTPWriter, BodyBytesGoOutUnchanged) {
    // The explicit length keeps the NUL bytes; without it the string would stop at the first one,
    // after 8 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\xff", 11);
    const HTTPReply reply{"200 OK", "image/png", png};
    const std::string bytes = reply.bytes();
    EXPECT_NE(bytes.find("Content-Length: 11\r\n"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 11), png);
}

TEST(HTTPWriter, WireFormJoinsItsThreePieces) {
    const WireReply wire{"head,", std::make_shared<const std::string>("shared"), "}"};
    // 5 + 6 + 1 bytes, the shared middle piece included.
    EXPECT_EQ(wire.size(), 12u);
    EXPECT_EQ(wire.joined(), "head,shared}");
    // A null middle piece adds nothing. The extra parentheses keep the macro from splitting its
    // arguments at the commas inside the braces.
    EXPECT_EQ((WireReply{"only", nullptr, {}}).joined(), "only");
}

} // namespace
} // namespace velmora
