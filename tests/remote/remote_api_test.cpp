/*
 * Runs a RemoteAPI in memory: request text goes through the parser, reply() gets the request with
 * a time in seconds and a client name, and the HTTPReply that comes back is compared with the
 * expected one. As time and client are plain arguments, the lock-out tests can move the clock
 * forwards and back without waiting. The Api fixture hands over a zone, a document and a code and
 * collects the commands that get through; RunningOrders adds an owner that answers imports. Misses
 * add up inside one RemoteAPI, so the order of calls within a test matters.
 */
#include "remote/remote_api.h"

#include <tuple>

#include "engine/zone.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace velmora {
namespace {

const std::string page = "<!doctype html><title>Velmora</title>";
const std::string code = "123456";

// Content-Length is computed from the body, so the parser sees a complete request even when the
// body is empty. The method and target go in as given, which lets a test send a lower-case method
// or percent escapes.
HTTPRequest request(std::string method, std::string target, std::string body = {}) {
    auto read = HTTPRequest::read(method + " " + target + " HTTP/1.1\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(read.kind, HTTPRequest::Read::Kind::complete) << target;
    return read.request;
}

HTTPReply ok(std::string type, std::string body) {
    return {"200 OK", std::move(type), std::move(body)};
}
HTTPReply json(std::string status, std::string body) {
    return {std::move(status), "application/json", std::move(body)};
}

// Lives at namespace scope because setZone() takes a pointer: the zone outlasts each RemoteAPI
// that a test builds. Its offset appears as 0 in the state replies below.
const Zone utc;

const HTTPReply success = json("200 OK", R"({"ok":true})");
const HTTPReply refusal = json("403 Forbidden", R"({"ok":false})");
// Differs from a refusal in both status and body: only the lock-out carries "wait", so a client
// can tell a wrong code from too many tries.
const HTTPReply lockOut = json("429 Too Many Requests", R"({"ok":false,"wait":true})");
const HTTPReply badCommand = json("400 Bad Request", R"({"ok":false})");
const HTTPReply notFound{"404 Not Found", "text/plain", "Not found"};
const HTTPReply noLogo{"404 Not Found", "text/plain", "No logo"};

class Api : public testing::Test {
protected:
    Api() {
        api.setZone(&utc);
        api.setDocument(std::make_shared<const std::string>(R"({"state":{"rev":3}})"), code);
        // Commands are collected while reply() runs, so a test can read the vector as soon as the
        // call returns.
        api.setOnCommand([this](const Command& command) { commands.push_back(command); });
    }
    // The code goes into the target unescaped, so pass plain digits; the default client is the one
    // that miss() uses too.
    HTTPReply check(std::string presented, double now, std::string client = "192.168.1.50") {
        return api.reply(request("GET", "/check?code=" + presented), now, client);
    }
    // Each miss must itself be answered with a refusal, so a client that is already locked out
    // fails here. The ASSERT leaves only this helper, not the calling test.
    void miss(int times, double now, std::string client = "192.168.1.50") {
        for (int i = 0; i < times; ++i)
            ASSERT_EQ(check("000000", now, client), refusal);
    }

    RemoteAPI api{page};
    std::vector<Command> commands;
};

struct RouteCase {
    const char* name;
    const char* method;
    const char* target;
    HTTPReply expected;
};

// GoogleTest finds this overload by the argument's type and prints the row's name instead of its
// raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class Routes : public testing::TestWithParam<RouteCase> {};

TEST_P(Routes, AnswerAsTheTableSays) {
    // A new RemoteAPI for each row keeps the misses of the refused rows apart; they all use the
    // same client and would otherwise add up towards a lock-out.
    RemoteAPI api(page);
    api.setZone(&utc);
    api.setDocument(std::make_shared<const std::string>(R"({"a":1})"), code);
    const auto& row = GetParam();
    EXPECT_EQ(api.reply(request(row.method, row.target), 42.0, "10.0.0.9"), row.expected);
}

const HTTPReply pageReply = ok("text/html; charset=utf-8", page);
// The 42.0 is the time that the Routes test passes in, the 0 is the offset of utc, and the data is
// that test's own document.
const HTTPReply stateReply = ok("application/json", R"({"now":42.0,"utcOffset":0,"data":{"a":1}})");

// Paths match exactly: another case, a trailing slash or an escaped letter gives 404, and so does
// a known path with the wrong method. The query is different, as its escapes are decoded: %31 to
// %36 are the digits 1 to 6, so the escaped code passes. A command with the right code but no body
// gets 400 rather than 403, because the code was accepted and only the body was unreadable.
INSTANTIATE_TEST_SUITE_P(
    Api, Routes,
    testing::Values(RouteCase{"Root", "GET", "/", pageReply},
                    RouteCase{"Display", "GET", "/display", pageReply},
                    RouteCase{"Control", "GET", "/control", pageReply},
                    RouteCase{"Agenda", "GET", "/agenda", pageReply},
                    RouteCase{"PageIgnoresTheQuery", "GET", "/control?x=1", pageReply},
                    RouteCase{"State", "GET", "/state", stateReply},
                    RouteCase{"StateIgnoresTheQuery", "GET", "/state?code=123456&x", stateReply},
                    RouteCase{"NoLogo", "GET", "/logo", noLogo},
                    RouteCase{"CheckWithTheCode", "GET", "/check?code=123456", success},
                    RouteCase{"CheckWithAnEscapedCode", "GET", "/check?code=%31%32%33%34%35%36", success},
                    RouteCase{"CheckWithoutACode", "GET", "/check", refusal},
                    RouteCase{"CheckWithAPrefixOfTheCode", "GET", "/check?code=12345", refusal},
                    RouteCase{"CheckWithTheCodeAndMore", "GET", "/check?code=1234567", refusal},
                    RouteCase{"CommandWithoutBody", "POST", "/cmd?code=123456", badCommand},
                    RouteCase{"PostToState", "POST", "/state", notFound},
                    RouteCase{"PostToCheck", "POST", "/check?code=123456", notFound},
                    RouteCase{"GetOfCmd", "GET", "/cmd?code=123456", notFound},
                    RouteCase{"ImportWithoutACode", "POST", "/import", refusal},
                    RouteCase{"ExportWithAWrongCode", "GET", "/export?code=654321", refusal},
                    RouteCase{"GetOfImport", "GET", "/import?code=123456", notFound},
                    RouteCase{"PostToExport", "POST", "/export?code=123456", notFound},
                    RouteCase{"ExportWithTrailingSlash", "GET", "/export/?code=123456", notFound},
                    RouteCase{"HeadOfRoot", "HEAD", "/", notFound},
                    RouteCase{"LowerCaseMethod", "get", "/state", notFound},
                    RouteCase{"TrailingSlash", "GET", "/state/", notFound},
                    RouteCase{"OtherCase", "GET", "/State", notFound},
                    RouteCase{"EncodedPath", "GET", "/%73tate", notFound},
                    RouteCase{"Unknown", "GET", "/favicon.ico", notFound}));

TEST_F(Api, StateWrapsTheDocumentBytesUnchanged) {
    // Holds a two-byte UTF-8 letter and escaped quotes, which parsing and writing the document
    // again could spell differently.
    const std::string document = "{\"state\":{\"title\":\"Caf\xC3\xA9 \\\"talk\\\"\"},\"look\":{}}";
    api.setDocument(std::make_shared<const std::string>(document), code);
    EXPECT_EQ(api.reply(request("GET", "/state"), 1700000000.25, "c").body,
              "{\"now\":1700000000.25,\"utcOffset\":0,\"data\":" + document + "}");
}

// The timer's own offset from UTC at that instant, so that browsers in other zones read and set
// times of day on the timer's clock; it follows the change to and from summer time.
TEST_F(Api, StateCarriesTheTimersOffsetFromUTC) {
    const std::optional<Zone> berlin = Zone::fromTZ("Europe/Berlin");
    const std::optional<Zone> newYork = Zone::fromTZ("America/New_York");
    // Stops here if a zone could not be loaded, since the rows below take the address of each
    // optional's content.
    ASSERT_TRUE(berlin && newYork);
    // Offsets are in seconds, positive east of UTC: 7200 is two hours ahead, -14400 four hours
    // behind.
    const std::tuple<const Zone*, double, std::string> rows[] = {
        {&*berlin, 1750000000.0, "7200"},    // June
        {&*berlin, 1735000000.0, "3600"},    // December
        {&*newYork, 1750000000.0, "-14400"}, // June
        {&utc, 1750000000.0, "0"},
    };
    for (const auto& [zone, now, offset] : rows) {
        api.setZone(zone);
        // For Berlin in June this gives {"now":1750000000.0,"utcOffset":7200,"data":{ where the
        // last brace is already the first byte of the document. The integer cast with ".0" added
        // works only because the times in the rows are whole seconds.
        const std::string front =
            R"({"now":)" + std::to_string(std::int64_t(now)) + R"(.0,"utcOffset":)" + offset + R"(,"data":{)";
        EXPECT_EQ(api.reply(request("GET", "/state"), now, "c").body.substr(0, front.size()), front);
        // The envelope front ends just before the document, so adding an empty object must give
        // the same text as the expected front plus its closing brace.
        EXPECT_EQ(stateEnvelopeFront(now, zone) + "{}", front + "}") << "one envelope for every use";
    }
}

TEST_F(Api, StateNowAlwaysHasAFraction) {
    // Whole seconds keep ".0", and fractions come out in their short form, without the digits of
    // binary rounding: 0.1 stays "0.1".
    const std::pair<double, std::string> rows[] = {{42.0, "42.0"},
                                                   {42.25, "42.25"},
                                                   {0.1, "0.1"},
                                                   {1700000000.0, "1700000000.0"},
                                                   {1700000000.123, "1700000000.123"}};
    for (const auto& [now, text] : rows) {
        EXPECT_EQ(api.reply(request("GET", "/state"), now, "c").body,
                  R"({"now":)" + text + R"(,"utcOffset":0,"data":{"state":{"rev":3}}})");
    }
}

TEST_F(Api, WireFormEqualsTheReplyBytes) {
    api.setLogo(std::make_shared<const std::string>("\x89PNG"));
    for (const char* target : {"/", "/state", "/logo", "/check?code=123456", "/nothing"}) {
        // One request and one time serve both calls, because the state body contains the time and
        // would differ otherwise.
        const auto req = request("GET", target);
        EXPECT_EQ(api.respond(req, 7.5, "c").joined(), api.reply(req, 7.5, "c").bytes()) << target;
    }
}

// Uses no fixture, because the Api constructor would already hand over a document and a code.
TEST(ApiBeforeHandOver, ServesAnEmptyDocumentAndRefusesEveryCode) {
    RemoteAPI api(page);
    api.setZone(&utc);
    EXPECT_EQ(api.reply(request("GET", "/state"), 5.0, "c").body, R"({"now":5.0,"utcOffset":0,"data":{}})");
    EXPECT_EQ(api.reply(request("GET", "/check?code="), 5.0, "c"), refusal);
    EXPECT_EQ(api.reply(request("GET", "/check?code=000000"), 5.0, "c"), refusal);
    // The body is a valid command, so the refusal can only come from the code.
    EXPECT_EQ(api.reply(request("POST", "/cmd?code=", R"({"op":"start"})"), 5.0, "c"), refusal);
}

TEST_F(Api, LogoIsServedUntilCleared) {
    // The length is given because the data contains a zero byte; without it the string would end
    // after 8 bytes instead of 10.
    const std::string png("\x89PNG\r\n\x1a\n\0\x01", 10);
    api.setLogo(std::make_shared<const std::string>(png));
    EXPECT_EQ(api.reply(request("GET", "/logo"), 1.0, "c"), ok("image/png", png));
    // An empty logo clears the old one just as a null pointer does, so both lead to 404.
    api.setLogo(std::make_shared<const std::string>());
    EXPECT_EQ(api.reply(request("GET", "/logo"), 1.0, "c"), noLogo);
    api.setLogo(std::make_shared<const std::string>(png));
    api.setLogo(nullptr);
    EXPECT_EQ(api.reply(request("GET", "/logo"), 1.0, "c"), noLogo);
}

TEST_F(Api, TwentyMissesLockTheClientOutUntilTheOldestIsAMinuteOld) {
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(check("999999", 1000.0 + i, "phone"), refusal) << i;
    // Right or wrong, the 21st attempt within the minute is turned away, and counts no miss.
    EXPECT_EQ(check(code, 1030.0, "phone"), lockOut);
    EXPECT_EQ(check("999999", 1030.0, "phone"), lockOut);
    // The lock-out is decided before the command is read or passed on, which the empty vector at
    // the end confirms.
    EXPECT_EQ(api.reply(request("POST", "/cmd?code=" + code, R"({"op":"start"})"), 1030.0, "phone"), lockOut);
    EXPECT_EQ(check(code, 1060.0, "phone"), lockOut); // the first miss is exactly 60 s old: still counts
    // The miss from 1000 is now 61 s old and drops out. The one from 1001 is exactly 60 s old and
    // still counts, which leaves 19, one below the limit.
    EXPECT_EQ(check(code, 1061.0, "phone"), success);
    EXPECT_TRUE(commands.empty());
}

TEST_F(Api, MissesAreKeptPerClient) {
    miss(20, 500.0, "192.168.1.7");
    EXPECT_EQ(check(code, 501.0, "192.168.1.7"), lockOut);
    EXPECT_EQ(check(code, 501.0, "192.168.1.8"), success);
    // The client is just a text key, so an IPv6 address has its own count like any other.
    EXPECT_EQ(check(code, 501.0, "fe80::1"), success);
}

TEST_F(Api, TheRightCodeDoesNotForgiveEarlierMisses) {
    miss(19, 100.0);
    EXPECT_EQ(check(code, 101.0), success);
    // The 20th miss is still answered with a refusal; only the attempt after it meets the
    // lock-out.
    miss(1, 102.0);
    EXPECT_EQ(check(code, 103.0), lockOut);
}

TEST_F(Api, CheckWithoutACodeCountsAMiss) {
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(api.reply(request("GET", "/check"), 10.0, "tablet"), refusal);
    EXPECT_EQ(check(code, 10.0, "tablet"), lockOut);
}

TEST_F(Api, MissesFromTheFutureDoNotCountAndAreDropped) {
    miss(20, 5000.0); // then the clock went back
    EXPECT_EQ(check(code, 4000.0), success);
    // Once its last miss is dropped, the client itself leaves the table.
    EXPECT_EQ(api.clientsWithMisses(), 0u);
    // If the 20 old misses had been kept, the first of these would get the lock-out and fail
    // inside miss().
    miss(19, 5000.0);
    EXPECT_EQ(check(code, 5000.0), success); // only the 19 new misses count
}

TEST_F(Api, StaleClientsArePrunedOnceMoreThan256AreHeld) {
    // One miss each from 256 clients fills the table exactly to its limit, which does not yet
    // prune.
    for (int i = 0; i < 256; ++i)
        miss(1, 0.0, "10.0.0." + std::to_string(i));
    EXPECT_EQ(api.clientsWithMisses(), 256u);
    miss(1, 30.0, "10.0.1.1");
    EXPECT_EQ(api.clientsWithMisses(), 257u); // all still within the minute
    // The misses from 0.0 are now 61 s old and go; those from 30.0 and 61.0 stay.
    miss(1, 61.0, "10.0.1.2");
    EXPECT_EQ(api.clientsWithMisses(), 2u); // only the two recent ones remain
}

TEST_F(Api, AcceptedCommandReachesTheReceiverBeforeTheReply) {
    EXPECT_EQ(api.reply(request("POST", "/cmd?code=" + code, R"({"op":"start"})"), 1.0, "c"), success);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], Command::start());
    EXPECT_EQ(api.reply(request("POST", "/cmd?code=" + code, R"({"op":"set","value":300})"), 1.0, "c"),
              success);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], Command::set(300));
}

TEST_F(Api, UnknownOperationIsStillAnsweredWithSuccess) {
    EXPECT_EQ(api.reply(request("POST", "/cmd?code=" + code, R"({"op":"juggle"})"), 1.0, "c"), success);
    // Success means that the command was readable and was handed to the receiver, not that the
    // operation is known.
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(Api, UnreadableCommandIsRefusedWithoutCountingAMiss) {
    // In turn: empty, not JSON, no operation, an operation that is not a string, a missing closing
    // brace, and an array instead of an object.
    for (const char* body : {"", "start", "{}", R"({"op":5})", R"({"op":"start")", "[1]"}) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(api.reply(request("POST", "/cmd?code=" + code, body), 1.0, "c"), badCommand) << body;
    }
    EXPECT_EQ(check(code, 1.0, "c"), success); // 18 bad bodies, no lock-out
    // Six bodies sent three times make 18, below the 20 that lock out, so this count is what shows
    // that no miss was kept.
    EXPECT_EQ(api.clientsWithMisses(), 0u);
    EXPECT_TRUE(commands.empty());
}

TEST_F(Api, CodeInTheBodyInsteadOfTheQueryIsRefused) {
    // The code is read only from the query, so even a well-formed command that carries it in the
    // body is refused with 403.
    EXPECT_EQ(api.reply(request("POST", "/cmd", R"({"op":"start","code":"123456"})"), 1.0, "c"), refusal);
    EXPECT_EQ(api.reply(request("POST", "/cmd", "code=123456"), 1.0, "c"), refusal);
    EXPECT_TRUE(commands.empty());
}

TEST_F(Api, WrongCodeOnACommandCountsAMiss) {
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(api.reply(request("POST", "/cmd?code=654321", R"({"op":"start"})"), 1.0, "c"), refusal);
    // Misses on /cmd and attempts on /check share one count per client.
    EXPECT_EQ(check(code, 2.0, "c"), lockOut);
    EXPECT_TRUE(commands.empty());
}

TEST_F(Api, NewCodeReplacesTheOld) {
    api.setDocument(std::make_shared<const std::string>("{}"), "000111");
    EXPECT_EQ(check(code, 1.0), refusal);
    EXPECT_EQ(check("000111", 1.0), success);
}

// Running orders over HTTP: an import's body goes to the owner, whose answer is the reply; the
// export is the CSV file of the lines in the served document.
class RunningOrders : public Api {
protected:
    // Plays the owner of the running order. The body is recorded first, so a test sees it even
    // when no answer follows; the job is answered only if claim() succeeds. An empty body is
    // answered with failure, any other with success.
    RunningOrders() {
        api.setOnImport([this](std::shared_ptr<ImportJob> job) {
            imported.push_back(job->body());
            if (answering && job->claim())
                job->answer(!imported.back().empty(), imported.back().empty() ? "Nothing." : "Added 1 line.");
        });
    }
    HTTPReply import(const std::string& body, const std::string& presented = code, double now = 1.0) {
        return api.reply(request("POST", "/import?code=" + presented, body), now, "c");
    }
    std::vector<std::string> imported;
    // Set to false to play an owner that receives the job but never claims it.
    bool answering = true;
};

TEST_F(RunningOrders, AnImportIsAnsweredWithTheOwnersAnswerOrBusy) {
    EXPECT_EQ(import("Opening,5"), json("200 OK", R"({"ok":true,"message":"Added 1 line."})"));
    // An answer of false becomes status 400, with the owner's message passed on in the body.
    EXPECT_EQ(import(""), json("400 Bad Request", R"({"ok":false,"message":"Nothing."})"));
    EXPECT_EQ(imported, (std::vector<std::string>{"Opening,5", ""}));
    answering = false;
    EXPECT_EQ(import("Opening,5"),
              json("503 Service Unavailable", R"({"ok":false,"message":"The timer is busy. Try again."})"));
    // No import receiver is set here, which leads to the same 503 as an owner that does not
    // answer.
    RemoteAPI lonely(page);
    lonely.setDocument(std::make_shared<const std::string>("{}"), code);
    EXPECT_EQ(lonely.reply(request("POST", "/import?code=" + code, "A,1"), 1.0, "c").status,
              "503 Service Unavailable");
}

TEST_F(RunningOrders, ImportAndExportCheckTheCodeLikeCommands) {
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(import("Opening,5", "654321"), refusal);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(api.reply(request("GET", "/export?code=654321"), 1.0, "c"), refusal);
    EXPECT_TRUE(imported.empty());
    // Twenty misses lock the client out of every guarded route, the right code included.
    EXPECT_EQ(import("Opening,5"), lockOut);
    EXPECT_EQ(api.reply(request("GET", "/export?code=" + code), 1.0, "c"), lockOut);
    EXPECT_EQ(api.reply(request("POST", "/cmd?code=" + code, R"({"op":"start"})"), 1.0, "c"), lockOut);
    EXPECT_TRUE(imported.empty());
    // All twenty misses were made at 1.0 and are 61 s old by now, so the client may try again.
    EXPECT_EQ(import("Opening,5", code, 62.0), json("200 OK", R"({"ok":true,"message":"Added 1 line."})"));
    EXPECT_EQ(imported.size(), 1u);
}

TEST_F(RunningOrders, ExportIsTheServedRunningOrderAsADownload) {
    api.setDocument(
        std::make_shared<const std::string>(
            R"({"state":{"rev":4,"segments":[)"
            R"({"id":"8F2B7C1E-0000-4000-8000-000000000001","title":"Opening, \"live\"","seconds":450,)"
            R"("speaker":"Zo\u00eb","notes":"","startAt":"09:00","actual":455.7},)"
            R"({"id":"8F2B7C1E-0000-4000-8000-000000000002","title":"Keynote","seconds":2700,)"
            R"("speaker":"","notes":"Slides; clicker","startAt":""}]},"look":{}})"),
        code);
    // Starts with the UTF-8 byte order mark. The first title contains a comma and quotes, so it is
    // quoted and its quotes are doubled; a semicolon needs no quoting. 450 s becomes 7:30, the
    // actual 455.7 s loses its fraction and becomes 7:35, and the 5.7 s over become +0:05. The
    // second line has no actual time, so its last two columns stay empty.
    const std::string expected = "\xEF\xBB\xBF"
                                 "Title,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n"
                                 "\"Opening, \"\"live\"\"\",7:30,Zo\xC3\xAB,,09:00,7:35,+0:05\r\n"
                                 "Keynote,45:00,,Slides; clicker,,,\r\n";
    const auto req = request("GET", "/export?code=" + code);
    const HTTPReply reply = api.reply(req, 1.0, "c");
    EXPECT_EQ(reply, (HTTPReply{"200 OK", "text/csv; charset=utf-8", expected,
                                R"(attachment; filename="Running order.csv")"}));
    const std::string wire = api.respond(req, 1.0, "c").joined();
    EXPECT_EQ(wire, reply.bytes());
    // Adding 4 keeps the blank line that ends the headers. Content-Length counts bytes, so the
    // byte order mark adds three and the accented letter two.
    EXPECT_EQ(wire.substr(0, wire.find("\r\n\r\n") + 4),
              "HTTP/1.1 200 OK\r\nContent-Type: text/csv; charset=utf-8\r\nContent-Length: " +
                  std::to_string(expected.size()) +
                  "\r\nContent-Disposition: attachment; filename=\"Running order.csv\"\r\n"
                  "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

TEST(ApiBeforeHandOver, ExportIsRefusedAndAnEmptyDocumentExportsTheHeaderOnly) {
    RemoteAPI api(page);
    EXPECT_EQ(api.reply(request("GET", "/export?code="), 5.0, "c"), refusal);
    api.setDocument(std::make_shared<const std::string>("{}"), code);
    // A document without a state has no lines to export, yet the column titles are still written.
    EXPECT_EQ(api.reply(request("GET", "/export?code=" + code), 5.0, "c").body,
              "\xEF\xBB\xBFTitle,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n");
}

} // namespace
} // namespace velmora
