#include "remote/event_streams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/zone.h"
#include "remote/lan_server.h"
#include "support/wait.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

const std::string code = "246810";

// A stream client on 127.0.0.1 that reads only when asked.
class StreamClient {
public:
    explicit StreamClient(std::uint16_t port, int receiveBuffer = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~StreamClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    bool connected() const { return m_connected; }
    void send(std::string_view bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void open() { send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"); }

    // Reads until `text` has arrived after what was taken before, or `limit` passes; returns
    // everything received up to and including `text` (empty when it never came).
    std::string until(std::string_view text, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto found = m_buffer.find(text);
            if (found != std::string::npos) {
                std::string taken = m_buffer.substr(0, found + text.size());
                m_buffer.erase(0, found + text.size());
                return taken;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left <= 0ms || m_ended)
                return {};
            pollfd wanted{m_fd, POLLIN, 0};
            if (::poll(&wanted, 1, int(left.count())) <= 0)
                continue;
            char chunk[65536];
            const ssize_t received = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (received <= 0)
                m_ended = true;
            else
                m_buffer.append(chunk, std::size_t(received));
        }
    }
    // The next event's data line.
    std::string nextEvent(std::chrono::milliseconds limit = 5s) {
        std::string event = until("\n\n", limit);
        while (event.rfind(":", 0) == 0) // comment lines are not events
            event = until("\n\n", limit);
        if (event.rfind("HTTP/1.1 200 OK\r\n", 0) == 0) // the head before the first event
            event.erase(0, event.find("\r\n\r\n") + 4);
        return event;
    }
    // Whether the server has closed the connection (reading what is left on the way).
    bool closedWithin(std::chrono::milliseconds limit) {
        until("\x01never\x01", limit);
        return m_ended;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_ended = false;
    std::string m_buffer;
};

// The timer here keeps UTC, so every envelope gives its offset as 0.
std::string event(std::string_view document, std::string_view now = "1234.5") {
    return "data: {\"now\":" + std::string(now) + ",\"utcOffset\":0,\"data\":" + std::string(document) +
           "}\n\n";
}

class Streams : public testing::Test {
protected:
    void launch(EventStreamOptions streams = {}) {
        LANServerOptions options;
        options.retryDelay = 5ms;
        options.clock = [this] { return clock.load(); };
        options.streams = streams;
        options.zone = &utc;
        server = LANServer::create("page", true, options);
        server->setOnStatus(log.receiver());
        server->setDocument(std::make_shared<const std::string>(R"({"rev":1})"), code);
        server->start(test::freePorts());
        port = log.waitForReady();
        ASSERT_NE(port, 0);
    }
    void serve(std::string document) {
        server->setDocument(std::make_shared<const std::string>(std::move(document)), code);
    }

    const Zone utc; // no named zone: UTC
    std::atomic<double> clock{1234.5};
    test::StatusLog log;
    std::shared_ptr<LANServer> server;
    std::uint16_t port = 0;
};

TEST_F(Streams, AClientGetsTheCurrentDocumentAtOnceAndEachChangeAfterIt) {
    launch();
    StreamClient client(port);
    ASSERT_TRUE(client.connected());
    client.open();
    EXPECT_EQ(client.until("\r\n\r\n"), EventStreams::head);
    EXPECT_EQ(client.nextEvent(), event(R"({"rev":1})"));

    // `now` is the server's clock when each event is written, as for "/state".
    clock = 2000.25;
    serve(R"({"rev":2})");
    EXPECT_EQ(client.nextEvent(), event(R"({"rev":2})", "2000.25"));
    clock = 2001.0;
    serve(R"({"rev":3})");
    EXPECT_EQ(client.nextEvent(), event(R"({"rev":3})", "2001.0"));
    // A hand-over of the same bytes again is no new document.
    serve(R"({"rev":3})");
    serve(R"({"rev":4})");
    EXPECT_EQ(client.nextEvent(), event(R"({"rev":4})", "2001.0"));
}

// Many streams are written a slice at a time. Over bursts of changes with a pause after every one,
// after every second, every third, every fifth and none (so changes land before, during and after
// the passes over the slices): every stream sees the documents in the order they were served, never
// one twice, ends on the newest, and the next event after that is the next change.
TEST_F(Streams, ManyStreamsEachSeeEveryChangeInOrderAndEndOnTheNewest) {
    launch();
    std::vector<std::unique_ptr<StreamClient>> clients;
    for (int i = 0; i < 700; ++i) {
        clients.push_back(std::make_unique<StreamClient>(port));
        ASSERT_TRUE(clients.back()->connected());
        clients.back()->open();
    }
    for (auto& client : clients)
        ASSERT_EQ(client->nextEvent(), event(R"({"rev":1})"));
    int served = 1;
    for (const int pauseEvery : {1, 2, 3, 5, 0}) {
        SCOPED_TRACE("a pause after every " + std::to_string(pauseEvery) + " changes");
        const int first = served;
        for (int change = 1; change <= 11; ++change) {
            serve("{\"rev\":" + std::to_string(++served) + "}");
            if (pauseEvery > 0 && change % pauseEvery == 0)
                std::this_thread::sleep_for(1ms); // some changes come while a pass is under way
        }
        for (auto& client : clients) {
            int last = first;
            while (last < served) {
                const std::string got = client->nextEvent();
                ASSERT_FALSE(got.empty()) << "the newest document never came after rev " << last;
                const auto at = got.find("\"rev\":");
                ASSERT_NE(at, std::string::npos) << got;
                const int rev = std::stoi(got.substr(at + 6));
                EXPECT_GT(rev, last) << "in order, and none twice";
                last = rev;
            }
        }
        // Nothing more is on its way: the next event any stream gets is the next change.
        const std::string next = "{\"rev\":" + std::to_string(++served) + "}";
        serve(next);
        for (auto& client : clients)
            ASSERT_EQ(client->nextEvent(), event(next));
    }
}

// The other routes and their rules stay: the stream is only "GET /events", and "/state" still
// answers with its one reply while streams are open.
TEST_F(Streams, OnlyAGetOfEventsOpensAStreamAndStateStillAnswers) {
    launch();
    StreamClient stream(port);
    stream.open();
    ASSERT_FALSE(stream.nextEvent().empty());
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"POST /events HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /events/ HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /state HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Type: application/json"},
    };
    for (const auto& [request, start] : rows)
        EXPECT_EQ(test::exchange(port, request).rfind(start, 0), 0u) << request;
    EXPECT_EQ(test::httpGet(port, "/state").body, R"({"now":1234.5,"utcOffset":0,"data":{"rev":1}})");
}

// Streams live outside the 64-connection gate: a hundred of them leave the routes free, and the
// stream cap answers "503" beyond itself.
TEST_F(Streams, StreamsDoNotCountAgainstTheRequestGateAndHaveACapOfTheirOwn) {
    EventStreamOptions options;
    options.limit = 100;
    launch(options);
    std::vector<std::unique_ptr<StreamClient>> streams;
    for (int i = 0; i < 100; ++i) {
        streams.push_back(std::make_unique<StreamClient>(port));
        streams.back()->open();
        ASSERT_EQ(streams.back()->nextEvent(), event(R"({"rev":1})")) << i;
    }
    EXPECT_EQ(server->streamCount().streams, 100u);
    EXPECT_EQ(test::httpGet(port, "/state").status, 200);

    StreamClient extra(port);
    extra.open();
    EXPECT_EQ(extra.until("\r\n").rfind("HTTP/1.1 503 Service Unavailable", 0), 0u);
    EXPECT_TRUE(extra.closedWithin(5s));

    serve(R"({"rev":2})");
    for (auto& stream : streams)
        EXPECT_EQ(stream->nextEvent(), event(R"({"rev":2})"));
    streams.pop_back();
    EXPECT_TRUE(waitUntil([&] { return server->streamCount().streams == 99; }))
        << "a closed client is let go";
}

TEST_F(Streams, AQuietStreamGetsAKeepAliveComment) {
    EventStreamOptions options;
    options.keepAlive = 200ms;
    options.housekeeping = 50ms;
    launch(options);
    StreamClient client(port);
    client.open();
    ASSERT_FALSE(client.nextEvent().empty());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(client.until("\n\n", 3s), EventStreams::keepAliveLine);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 150ms);
    serve(R"({"rev":2})");
    EXPECT_EQ(client.nextEvent(), event(R"({"rev":2})"));
}

// A client that never reads holds at most the one event in writing, however many documents are
// served meanwhile, and is closed once its writes have made no progress for the stall limit; a
// reading client beside it gets the newest document.
TEST_F(Streams, AClientThatNeverReadsDoesNotGrowTheServerAndIsDropped) {
    EventStreamOptions options;
    options.stallLimit = 1500ms;
    options.housekeeping = 50ms;
    options.keepAlive = 60s;
    launch(options);
    StreamClient stuck(port, 4096);
    stuck.open();
    StreamClient reader(port);
    reader.open();
    ASSERT_FALSE(reader.nextEvent().empty());

    const std::string pad(200000, 'p');
    std::size_t mostQueued = 0;
    for (int rev = 2; rev <= 200; ++rev) {
        serve("{\"rev\":" + std::to_string(rev) + ",\"pad\":\"" + pad + "\"}");
        if (rev % 20 == 0) {
            mostQueued = std::max(mostQueued, server->streamCount().queuedBytes);
            reader.until("\n\n", 50ms); // keeps up now and then
        }
    }
    // One event of about 200 kB per stream at most, never the 40 MB served.
    EXPECT_LE(mostQueued, 2 * (pad.size() + 200));
    EXPECT_GT(mostQueued, 0u) << "the stuck client should have an event in writing";

    std::string last;
    const std::string newest = "{\"rev\":200,";
    EXPECT_TRUE(waitUntil([&] {
        const std::string got = reader.nextEvent(200ms);
        if (!got.empty())
            last = got;
        return last.find(newest) != std::string::npos;
    })) << "the reader gets the newest document";

    EXPECT_TRUE(waitUntil([&] { return server->streamCount().streams == 1; }, 10s))
        << "the stuck stream is dropped";
    EXPECT_EQ(server->streamCount().queuedBytes, 0u);
}

TEST(OpenFileLimit, IsRaisedToTheHardLimit) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const std::size_t raised = raiseOpenFileLimit();
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, after.rlim_max);
    EXPECT_EQ(raised, after.rlim_cur);
}

} // namespace
} // namespace velmora
