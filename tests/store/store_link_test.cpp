// The Store serving its state to browsers: what the server holds is exactly what the file holds,
// remote commands reach the timer on the Store's thread, the status becomes the join link.
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <nlohmann/json.hpp>

#include "engine/timer_json.h"
#include "rundown_test_support.h"
#include "store/atomic_file.h"
#include "store_test_support.h"
#include "support/event_loop.h"
#include "support/loopback.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::httpGet;
using test::httpPost;
using test::pumpFor;
using test::pumpUntil;

class ServingHarness : public test::Harness {
public:
    Store& serve(std::uint16_t port) {
        Store::Services services;
        services.clock = [this] { return time; };
        services.tickAutomatically = false;
        services.loopbackOnly = true;
        services.basePort = port;
        services.writeFile = writes.function();
        store = std::make_unique<Store>(file(), settings, true, time, std::move(services));
        EXPECT_TRUE(pumpUntil([this] { return store->port() != 0; }));
        return *store;
    }
};

std::string dataOf(const std::string& envelope) {
    auto start = envelope.find(",\"data\":");
    return start == std::string::npos ? "" : envelope.substr(start + 8, envelope.size() - start - 9);
}

TEST(StoreLink, TheServerHoldsExactlyWhatTheFileHolds) {
    ServingHarness h;
    const std::uint16_t port = test::freePort();
    Store& store = h.serve(port);
    EXPECT_EQ(store.port(), port);
    EXPECT_EQ(store.address(), u"127.0.0.1"_s);
    EXPECT_EQ(store.link(), u"http://127.0.0.1:%1/"_s.arg(port));
    EXPECT_TRUE(store.serverProblem().isEmpty());

    store.flushWrites(); // the file is written once at every start
    auto file = readWholeFile(h.file(), largestStateFile).bytes;
    ASSERT_TRUE(file);
    EXPECT_EQ(dataOf(httpGet(port, "/state").body), *file);

    store.send(Command::title("Keynote"));
    store.flushWrites();
    file = readWholeFile(h.file(), largestStateFile).bytes;
    EXPECT_EQ(dataOf(httpGet(port, "/state").body), *file);
    EXPECT_NE(file->find("Keynote"), std::string::npos);

    // Without the page among the program's resources the page is the program's name.
    test::HttpReply page = httpGet(port, "/");
    EXPECT_EQ(page.body, "Velmora");
}

TEST(StoreLink, BrowsersSeeAChangeOnlyOnceItsWriteHasEnded) {
    ServingHarness h;
    const std::uint16_t port = test::freePort();
    Store& store = h.serve(port);
    store.flushWrites();

    h.writes.hold(); // the disk is slow
    store.send(Command::title("Keynote"));
    EXPECT_EQ(store.state().title, "Keynote"); // the Store itself never waits for the disk
    pumpFor(150ms);
    EXPECT_EQ(dataOf(httpGet(port, "/state").body).find("Keynote"), std::string::npos);
    h.writes.release();
    store.flushWrites();
    auto file = readWholeFile(h.file(), largestStateFile).bytes;
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("Keynote"), std::string::npos);
    EXPECT_EQ(dataOf(httpGet(port, "/state").body), *file);

    // A failed write still hands the change over: browsers keep following the show while the disk
    // is full, and the operator learns that it is not being saved.
    h.writes.failWith(ENOSPC);
    store.send(Command::title("Closing"));
    store.flushWrites();
    EXPECT_NE(dataOf(httpGet(port, "/state").body).find("Closing"), std::string::npos);
    EXPECT_EQ(readWholeFile(h.file(), largestStateFile).bytes, file); // the old file is intact
    EXPECT_TRUE(pumpUntil([&] { return !store.saveProblem().isEmpty(); }));
    EXPECT_EQ(store.saveProblem(), u"Velmora cannot save the timer: the disk is full."_s);
}

TEST(StoreLink, RemoteCommandsAreAppliedOnTheStoresThread) {
    ServingHarness h;
    const std::uint16_t port = test::freePort();
    Store& store = h.serve(port);
    const std::string code = store.code();
    test::HttpReply ok = httpPost(port, "/cmd?code=" + code, R"({"op":"start"})");
    EXPECT_EQ(ok.body, R"({"ok":true})");
    ASSERT_TRUE(pumpUntil([&] { return store.state().running; }));
    store.flushWrites(); // browsers see the change once its write has ended
    EXPECT_NE(dataOf(httpGet(port, "/state").body).find("\"running\":true"), std::string::npos);

    // A command that changes nothing leaves the served document as it was.
    std::string before = dataOf(httpGet(port, "/state").body);
    httpPost(port, "/cmd?code=" + code, R"({"op":"set","value":-5})");
    httpPost(port, "/cmd?code=" + code, R"({"op":"nonsense"})");
    pumpFor(200ms);
    EXPECT_EQ(dataOf(httpGet(port, "/state").body), before);

    std::string wrong = code == "000000" ? "000001" : "000000";
    EXPECT_EQ(httpPost(port, "/cmd?code=" + wrong, R"({"op":"pause"})").body, R"({"ok":false})");
    pumpFor(200ms);
    EXPECT_TRUE(store.state().running);
}

TEST(StoreLink, TheLogoIsServedWhileItIsSet) {
    ServingHarness h;
    const std::uint16_t port = test::freePort();
    Store& store = h.serve(port);
    EXPECT_EQ(httpGet(port, "/logo").body, "No logo");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    ASSERT_TRUE(test::chooseLogo(store, png));
    test::HttpReply logo = httpGet(port, "/logo");
    EXPECT_EQ(logo.header("Content-Type"), "image/png");
    EXPECT_EQ(QByteArray::fromStdString(logo.body), store.logoImage());
    store.clearLogo();
    EXPECT_EQ(httpGet(port, "/logo").body, "No logo");

    // A logo found at start is served from the first request on.
    ASSERT_TRUE(test::chooseLogo(store, png));
    store.flushWrites();
    h.store.reset();
    Store& again = h.serve(port);
    EXPECT_EQ(QByteArray::fromStdString(httpGet(port, "/logo").body), again.logoImage());
}

TEST(StoreLink, ABusyPortMovesTheLinkToTheNextOne) {
    const std::uint16_t port = test::freePorts(2);
    test::PortBlocker blocker(port);
    ASSERT_TRUE(blocker.listening());
    ServingHarness h;
    Store& store = h.serve(port); // tried twice, one second apart, then the next port
    EXPECT_EQ(store.port(), port + 1);
    EXPECT_TRUE(store.link().endsWith(u":%1/"_s.arg(port + 1)));
}

// Running orders from and to browsers, over loopback: what is imported is appended on the Store's
// thread and served; what is exported is what is served.

std::string testFile(const char* name) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An import's reply waits for the Store, which works on this thread: post from another thread and
// run this one's event loop meanwhile.
test::HttpReply importPumping(std::uint16_t port, const std::string& code, const std::string& body) {
    auto reply = std::async(std::launch::async, [=] { return httpPost(port, "/import?code=" + code, body); });
    pumpUntil([&] { return reply.wait_for(0s) == std::future_status::ready; }, 20s);
    return reply.get();
}

std::string linesFile(int count, const std::string& prefix = "Line ") {
    std::string file = "Title,Time\r\n";
    for (int i = 0; i < count; ++i)
        file += prefix + std::to_string(i) + ",5\r\n";
    return file;
}

// The running order of the document served on /state.
std::vector<testing::Line> servedLines(std::uint16_t port) {
    const auto saved = nlohmann::json::parse(dataOf(httpGet(port, "/state").body), nullptr, false);
    if (!saved.is_object() || !saved.contains("state"))
        return {};
    const std::optional<TimerState> state = timerStateFromJson(saved["state"]);
    return state ? testing::linesOf(state->segments.items()) : std::vector<testing::Line>{};
}

TEST(StoreLinkRunningOrder, ASpreadsheetExportIsAppendedAndServed) {
    ServingHarness h;
    const std::uint16_t port = test::freePort();
    Store& store = h.serve(port);
    TimerState state = store.state();
    state.segments = std::vector<Segment>{testing::segmentOf({"Doors", 600})};
    store.setState(state);
    store.send(Command::load(0));
    ASSERT_EQ(store.state().index, 0);
    const std::int64_t rev = store.state().rev;

    // Saved by a German spreadsheet: Windows-1252, semicolons, a header line, a quoted title.
    test::HttpReply reply = importPumping(port, store.code(), testFile("rundown_spreadsheet_1252.csv"));
    EXPECT_NE(reply.head.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_EQ(reply.body, R"({"ok":true,"message":"Added 3 lines."})");
    ASSERT_EQ(store.state().segments.size(), 4u) << "said once it is true";

    const std::vector<testing::Line> expected = {
        {"Doors", 600},
        {"Begr\u00fc\u00dfung", 300, "Zo\u00eb M\u00fcller", "Caf\u00e9 \u00f6ffnet", "09:00"},
        {"Preis \"\u20ac 5\" \u2013 Tombola", 450, "Jos\u00e9 N\u00fa\u00f1ez", "Lose: 5 \u20ac", "9:05"},
        {"Kaffeepause", 900},
    };
    EXPECT_EQ(testing::linesOf(store.state().segments.items()), expected);
    EXPECT_EQ(servedLines(port), expected) << "the first /state after the answer holds the lines";
    // Nothing else changes: the loaded line, the timer and the change counter stay as they were.
    EXPECT_EQ(store.state().index, 0);
    EXPECT_EQ(store.state().rev, rev);
    store.flushWrites();
    EXPECT_NE(readWholeFile(h.file(), largestStateFile).bytes->find("Kaffeepause"), std::string::npos);
}

TEST(StoreLinkRunningOrder, FilesWithoutLinesAndWrongCodesChangeNothing) {
    ServingHarness h;
    const std::uint16_t port = test::freePort();
    Store& store = h.serve(port);
    TimerState state = store.state();
    state.segments = std::vector<Segment>{testing::segmentOf({"Doors", 600})};
    store.setState(state);
    ASSERT_TRUE(pumpUntil([&] { return servedLines(port).size() == 1; }));
    const std::string before = dataOf(httpGet(port, "/state").body);
    const std::string code = store.code();

    struct Case {
        const char* name;
        std::string body;
        const char* reply;
    } const cases[] = {
        {"empty", "",
         R"({"ok":false,"message":"No lines with a title and a time were found in that file."})"},
        {"blank lines", "\r\n \r\n",
         R"({"ok":false,"message":"No lines with a title and a time were found in that file."})"},
        {"picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR,5\r\n\0\0\x02\x80", 24),
         R"({"ok":false,"message":"That file could not be read."})"},
    };
    for (const Case& c : cases) {
        test::HttpReply reply = importPumping(port, code, c.body);
        EXPECT_NE(reply.head.find("HTTP/1.1 400 Bad Request"), std::string::npos) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
    }

    // A wrong code is a miss, as on /cmd: the twentieth locks this device out, right code or not.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(httpPost(port, "/import?code=" + wrong, "Intro,5").body, R"({"ok":false})");
    test::HttpReply locked = httpPost(port, "/import?code=" + code, "Intro,5");
    EXPECT_NE(locked.head.find("429 Too Many Requests"), std::string::npos);
    EXPECT_EQ(httpGet(port, "/export?code=" + code).body, R"({"ok":false,"wait":true})");

    pumpFor(200ms);
    EXPECT_EQ(dataOf(httpGet(port, "/state").body), before);
    EXPECT_EQ(store.state().segments.size(), 1u);
}

TEST(StoreLinkRunningOrder, TheExportDownloadsAndImportsBackToTheSameLines) {
    ServingHarness h;
    const std::uint16_t port = test::freePort();
    Store& store = h.serve(port);
    TimerState state = store.state();
    state.segments = std::vector<Segment>{
        testing::segmentOf({"Intro, \"part 1\"", 450, "Zo\u00eb", "line 1\nline 2", "9:00"}),
        testing::segmentOf({"Q&A; open floor", 3723, "", "", ""}),
        testing::segmentOf({"Close", 60, "Ana", "Thanks", "21:30"}),
    };
    state.segments.edit()[0].actual = 455.7;
    store.setState(state);
    const std::vector<testing::Line> lines = testing::linesOf(store.state().segments.items());
    ASSERT_TRUE(pumpUntil([&] { return servedLines(port) == lines; }));

    test::HttpReply exported = httpGet(port, "/export?code=" + store.code());
    EXPECT_NE(exported.head.find("HTTP/1.1 200 OK\r\nContent-Type: text/csv; charset=utf-8\r\n"),
              std::string::npos);
    EXPECT_NE(exported.head.find("\r\nContent-Disposition: attachment; filename=\"Running order.csv\"\r\n"),
              std::string::npos);
    ASSERT_EQ(exported.body.rfind(
                  "\xEF\xBB\xBFTitle,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n"
                  "\"Intro, \"\"part 1\"\"\",7:30,Zo\xC3\xAB,\"line 1\nline 2\",9:00,7:35,+0:05\r\n",
                  0),
              0u)
        << exported.body;

    EXPECT_EQ(importPumping(port, store.code(), exported.body).body,
              R"({"ok":true,"message":"Added 3 lines."})");
    ASSERT_EQ(store.state().segments.size(), 6u);
    std::vector<testing::Line> twice = lines;
    twice.insert(twice.end(), lines.begin(), lines.end());
    EXPECT_EQ(servedLines(port), twice);
    EXPECT_FALSE(store.state().segments.items()[3].actual); // actual times are not read back
}

// Imports one after the other, each sent after the last answer: every "Added" is true, and the one
// that would pass 500 lines is refused with its sentence. Two at once that together pass the cap:
// one is added, the other refused.
TEST(StoreLinkRunningOrder, EveryAnswerIsTrueWhenItIsGiven) {
    ServingHarness h;
    const std::uint16_t port = test::freePort();
    Store& store = h.serve(port);
    const std::string tooMany =
        R"({"ok":false,"message":"A running order holds at most 500 lines, and that file would make it longer."})";
    for (int round = 1; round <= 6; ++round) {
        const test::HttpReply reply = importPumping(port, store.code(), linesFile(100));
        EXPECT_EQ(reply.body, round <= 5 ? R"({"ok":true,"message":"Added 100 lines."})" : tooMany) << round;
        EXPECT_EQ(servedLines(port).size(), std::size_t(std::min(round, 5) * 100)) << round;
    }

    ServingHarness second;
    const std::uint16_t other = test::freePort();
    Store& fresh = second.serve(other);
    const std::string code = fresh.code();
    auto a = std::async(std::launch::async,
                        [&] { return httpPost(other, "/import?code=" + code, linesFile(300, "A")); });
    auto b = std::async(std::launch::async,
                        [&] { return httpPost(other, "/import?code=" + code, linesFile(300, "B")); });
    pumpUntil(
        [&] {
            return a.wait_for(0s) == std::future_status::ready && b.wait_for(0s) == std::future_status::ready;
        },
        20s);
    std::vector<std::string> bodies = {a.get().body, b.get().body};
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{tooMany, R"({"ok":true,"message":"Added 300 lines."})"}));
    EXPECT_EQ(fresh.state().segments.size(), 300u);
    EXPECT_EQ(servedLines(other).size(), 300u);
}

} // namespace
} // namespace velmora
