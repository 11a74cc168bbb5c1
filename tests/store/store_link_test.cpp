// The Store serving its state to browsers: what the server holds is exactly what the file holds,
// remote commands reach the timer on the Store's thread, the status becomes the join link.
#include <cerrno>
#include <chrono>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QThread>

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

} // namespace
} // namespace velmora
