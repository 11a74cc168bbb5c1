// The Store serving its state to browsers: what the server holds is exactly what the file holds,
// remote commands reach the timer on the Store's thread, the status becomes the join link.
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QThread>

#include <nlohmann/json.hpp>

#include "engine/timer_json.h"
#include "rundown_test_support.h"
#include "store/atomic_file.h"
#include "store_test_support.h"

namespace velmora {
namespace {

struct Reply {
    std::string head;
    std::string body;
};

// One request on a new connection to 127.0.0.1, answered and closed by the server.
Reply fetch(std::uint16_t port, const std::string& method, const std::string& target,
            const std::string& body = {}) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Reply reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    std::string request = method + " " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    [[maybe_unused]] auto sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        all.append(buffer, std::size_t(n));
    ::close(fd);
    auto split = all.find("\r\n\r\n");
    if (split != std::string::npos) {
        reply.head = all.substr(0, split);
        reply.body = all.substr(split + 4);
    }
    return reply;
}

bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A loopback port that nothing listens on now, in a range away from the product's own.
std::uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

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
    std::uint16_t port = freePort();
    Store& store = h.serve(port);
    EXPECT_EQ(store.port(), port);
    EXPECT_EQ(store.address(), "127.0.0.1");
    EXPECT_EQ(store.link(), QString("http://127.0.0.1:%1/").arg(port));
    EXPECT_TRUE(store.serverProblem().isEmpty());

    store.flushWrites(); // the file is written once at every start
    auto file = readWholeFile(h.file(), largestStateFile).bytes;
    ASSERT_TRUE(file);
    EXPECT_EQ(dataOf(fetch(port, "GET", "/state").body), *file);

    store.send(Command::title("Keynote"));
    store.flushWrites();
    file = readWholeFile(h.file(), largestStateFile).bytes;
    EXPECT_EQ(dataOf(fetch(port, "GET", "/state").body), *file);
    EXPECT_NE(file->find("Keynote"), std::string::npos);

    // Without the page among the program's resources the page is the program's name.
    Reply page = fetch(port, "GET", "/");
    EXPECT_EQ(page.body, "Velmora");
}

TEST(StoreLink, BrowsersSeeAChangeOnlyOnceItsWriteHasEnded) {
    ServingHarness h;
    std::uint16_t port = freePort();
    Store& store = h.serve(port);
    store.flushWrites();

    h.writes.hold(); // the disk is slow
    store.send(Command::title("Keynote"));
    EXPECT_EQ(store.state().title, "Keynote"); // the Store itself never waits for the disk
    pumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(dataOf(fetch(port, "GET", "/state").body).find("Keynote"), std::string::npos);
    h.writes.release();
    store.flushWrites();
    auto file = readWholeFile(h.file(), largestStateFile).bytes;
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("Keynote"), std::string::npos);
    EXPECT_EQ(dataOf(fetch(port, "GET", "/state").body), *file);

    // A failed write still hands the change over: browsers keep following the show while the disk
    // is full, and the operator learns that it is not being saved.
    h.writes.failWith(ENOSPC);
    store.send(Command::title("Closing"));
    store.flushWrites();
    EXPECT_NE(dataOf(fetch(port, "GET", "/state").body).find("Closing"), std::string::npos);
    EXPECT_EQ(readWholeFile(h.file(), largestStateFile).bytes, file); // the old file is intact
    EXPECT_TRUE(pumpUntil([&] { return !store.saveProblem().isEmpty(); }));
    EXPECT_EQ(store.saveProblem(), "Velmora cannot save the timer: the disk is full.");
}

TEST(StoreLink, RemoteCommandsAreAppliedOnTheStoresThread) {
    ServingHarness h;
    std::uint16_t port = freePort();
    Store& store = h.serve(port);
    const std::string code = store.code();
    Reply ok = fetch(port, "POST", "/cmd?code=" + code, R"({"op":"start"})");
    EXPECT_EQ(ok.body, R"({"ok":true})");
    ASSERT_TRUE(pumpUntil([&] { return store.state().running; }));
    store.flushWrites(); // browsers see the change once its write has ended
    EXPECT_NE(dataOf(fetch(port, "GET", "/state").body).find("\"running\":true"), std::string::npos);

    // A command that changes nothing leaves the served document as it was.
    std::string before = dataOf(fetch(port, "GET", "/state").body);
    fetch(port, "POST", "/cmd?code=" + code, R"({"op":"set","value":-5})");
    fetch(port, "POST", "/cmd?code=" + code, R"({"op":"nonsense"})");
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(dataOf(fetch(port, "GET", "/state").body), before);

    std::string wrong = code == "000000" ? "000001" : "000000";
    EXPECT_EQ(fetch(port, "POST", "/cmd?code=" + wrong, R"({"op":"pause"})").body, R"({"ok":false})");
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(store.state().running);
}

TEST(StoreLink, TheLogoIsServedWhileItIsSet) {
    ServingHarness h;
    std::uint16_t port = freePort();
    Store& store = h.serve(port);
    EXPECT_EQ(fetch(port, "GET", "/logo").body, "No logo");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    ASSERT_TRUE(store.setLogo(png));
    Reply logo = fetch(port, "GET", "/logo");
    EXPECT_NE(logo.head.find("Content-Type: image/png"), std::string::npos);
    EXPECT_EQ(QByteArray::fromStdString(logo.body), store.logoImage());
    store.clearLogo();
    EXPECT_EQ(fetch(port, "GET", "/logo").body, "No logo");

    // A logo found at start is served from the first request on.
    ASSERT_TRUE(store.setLogo(png));
    store.flushWrites();
    h.store.reset();
    Store& again = h.serve(port);
    EXPECT_EQ(QByteArray::fromStdString(fetch(port, "GET", "/logo").body), again.logoImage());
}

TEST(StoreLink, ABusyPortMovesTheLinkToTheNextOne) {
    std::uint16_t port = freePort();
    int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    ServingHarness h;
    Store& store = h.serve(port); // tried twice, one second apart, then the next port
    EXPECT_EQ(store.port(), port + 1);
    EXPECT_TRUE(store.link().endsWith(QString(":%1/").arg(port + 1)));
    ::close(blocker);
}

// Running orders from and to browsers, over loopback: what is imported is appended on the Store's
// thread and served; what is exported is what is served.

std::string testFile(const char* name) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The running order of the document served on /state.
std::vector<testing::Line> servedLines(std::uint16_t port) {
    const auto saved = nlohmann::json::parse(dataOf(fetch(port, "GET", "/state").body), nullptr, false);
    if (!saved.is_object() || !saved.contains("state"))
        return {};
    const std::optional<TimerState> state = timerStateFromJson(saved["state"]);
    return state ? testing::linesOf(state->segments.items()) : std::vector<testing::Line>{};
}

TEST(StoreLinkRunningOrder, ASpreadsheetExportIsAppendedAndServed) {
    ServingHarness h;
    std::uint16_t port = freePort();
    Store& store = h.serve(port);
    TimerState state = store.state();
    state.segments = std::vector<Segment>{testing::segmentOf({"Doors", 600})};
    store.setState(state);
    store.send(Command::load(0));
    ASSERT_EQ(store.state().index, 0);
    const std::int64_t rev = store.state().rev;

    // Saved by a German spreadsheet: Windows-1252, semicolons, a header line, a quoted title.
    Reply reply =
        fetch(port, "POST", "/import?code=" + store.code(), testFile("rundown_spreadsheet_1252.csv"));
    EXPECT_NE(reply.head.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_EQ(reply.body, R"({"ok":true,"message":"Added 3 lines."})");
    ASSERT_TRUE(pumpUntil([&] { return store.state().segments.size() == 4; }));

    const std::vector<testing::Line> expected = {
        {"Doors", 600},
        {"Begr\u00fc\u00dfung", 300, "Zo\u00eb M\u00fcller", "Caf\u00e9 \u00f6ffnet", "09:00"},
        {"Preis \"\u20ac 5\" \u2013 Tombola", 450, "Jos\u00e9 N\u00fa\u00f1ez", "Lose: 5 \u20ac", "9:05"},
        {"Kaffeepause", 900},
    };
    EXPECT_EQ(testing::linesOf(store.state().segments.items()), expected);
    EXPECT_TRUE(pumpUntil([&] { return servedLines(port) == expected; })); // once it is on disk
    // Nothing else changes: the loaded line, the timer and the change counter stay as they were.
    EXPECT_EQ(store.state().index, 0);
    EXPECT_EQ(store.state().rev, rev);
    store.flushWrites();
    EXPECT_NE(readWholeFile(h.file(), largestStateFile).bytes->find("Kaffeepause"), std::string::npos);
}

TEST(StoreLinkRunningOrder, FilesWithoutLinesAndWrongCodesChangeNothing) {
    ServingHarness h;
    std::uint16_t port = freePort();
    Store& store = h.serve(port);
    TimerState state = store.state();
    state.segments = std::vector<Segment>{testing::segmentOf({"Doors", 600})};
    store.setState(state);
    ASSERT_TRUE(pumpUntil([&] { return servedLines(port).size() == 1; }));
    const std::string before = dataOf(fetch(port, "GET", "/state").body);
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
        Reply reply = fetch(port, "POST", "/import?code=" + code, c.body);
        EXPECT_NE(reply.head.find("HTTP/1.1 400 Bad Request"), std::string::npos) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
    }

    // A wrong code is a miss, as on /cmd: the twentieth locks this device out, right code or not.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(fetch(port, "POST", "/import?code=" + wrong, "Intro,5").body, R"({"ok":false})");
    Reply locked = fetch(port, "POST", "/import?code=" + code, "Intro,5");
    EXPECT_NE(locked.head.find("429 Too Many Requests"), std::string::npos);
    EXPECT_EQ(fetch(port, "GET", "/export?code=" + code).body, R"({"ok":false,"wait":true})");

    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(dataOf(fetch(port, "GET", "/state").body), before);
    EXPECT_EQ(store.state().segments.size(), 1u);
}

TEST(StoreLinkRunningOrder, TheExportDownloadsAndImportsBackToTheSameLines) {
    ServingHarness h;
    std::uint16_t port = freePort();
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

    Reply exported = fetch(port, "GET", "/export?code=" + store.code());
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

    EXPECT_EQ(fetch(port, "POST", "/import?code=" + store.code(), exported.body).body,
              R"({"ok":true,"message":"Added 3 lines."})");
    ASSERT_TRUE(pumpUntil([&] { return store.state().segments.size() == 6; }));
    std::vector<testing::Line> twice = lines;
    twice.insert(twice.end(), lines.begin(), lines.end());
    EXPECT_TRUE(pumpUntil([&] { return servedLines(port) == twice; }));
    EXPECT_FALSE(store.state().segments.items()[3].actual); // actual times are not read back
}

} // namespace
} // namespace velmora
