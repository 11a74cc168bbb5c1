#include "remote/lan_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/zone.h"
#include "support/wait.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Kind = LANServer::Status::Kind;
using test::Client;
using test::waitUntil;

const std::string page = "<!doctype html><p>remote</p>";
const std::string code = "246810";

const Zone utc;

LANServerOptions quick() {
    LANServerOptions options;
    options.zone = &utc;
    options.retryDelay = 5ms;
    options.failurePause = 5s;
    options.requestDeadline = 5s;
    options.sendDeadline = 5s;
    options.clock = [] { return 1234.5; };
    return options;
}

// For large replies: a loaded machine may take many seconds to move megabytes, and the deadlines
// of server and client are not what such a test is about.
constexpr auto patience = 60s;
LANServerOptions patient() {
    LANServerOptions options = quick();
    options.requestDeadline = patience;
    options.sendDeadline = patience;
    return options;
}

std::string replyBytes(const HTTPReply& reply) {
    return reply.bytes();
}

const std::string badRequest = replyBytes({"400 Bad Request", "text/plain", "Bad request"});
const std::string pageReply = replyBytes({"200 OK", "text/html; charset=utf-8", page});

// A loopback server with a status log, started on a free port picked at random.
class Server : public testing::Test {
protected:
    void launch(LANServerOptions options = quick(), std::uint16_t port = test::freePorts(),
                std::function<void(const Command&)> onCommand = {}) {
        server = LANServer::create(page, true, std::move(options));
        server->setOnStatus(log.receiver());
        server->setOnCommand([this, onCommand = std::move(onCommand)](const Command& command) {
            {
                const std::lock_guard lock(mutex);
                commands.push_back(command);
                commandThreads.push_back(std::this_thread::get_id());
            }
            if (onCommand)
                onCommand(command);
        });
        server->setDocument(std::make_shared<const std::string>(R"({"state":{}})"), code);
        server->start(port);
    }
    std::uint16_t ready() {
        const std::uint16_t port = log.waitForReady();
        EXPECT_NE(port, 0) << "the server never became ready";
        return port;
    }

    test::StatusLog log;
    std::shared_ptr<LANServer> server;
    std::mutex mutex;
    std::vector<Command> commands;
    std::vector<std::thread::id> commandThreads;
};

using Lifecycle = Server;

TEST_F(Lifecycle, ReportsStartingThenReadyOnAFreeBasePort) {
    const std::uint16_t port = test::freePorts();
    launch(quick(), port);
    EXPECT_EQ(ready(), port);
    EXPECT_EQ(log.statuses(), (std::vector{LANServer::Status::starting(), LANServer::Status::ready(port)}));
    EXPECT_EQ(test::exchange(port, "GET / HTTP/1.1\r\n\r\n"), pageReply);
}

TEST_F(Lifecycle, TriesEachBusyPortTwiceBeforeTheNext) {
    const std::uint16_t base = test::freePorts(3);
    test::PortBlocker first(base), second(base + 1);
    ASSERT_TRUE(first.listening() && second.listening());
    launch(quick(), base);
    EXPECT_EQ(ready(), base + 2);
    auto expected = test::startingTimes(5); // base, base, base+1, base+1, base+2
    expected.push_back(LANServer::Status::ready(std::uint16_t(base + 2)));
    EXPECT_EQ(log.statuses(), expected);
}

TEST_F(Lifecycle, FailsAfterFortyAttemptsThenBeginsAgainAtTheBasePort) {
    const std::uint16_t base = test::freePorts(20);
    std::vector<std::unique_ptr<test::PortBlocker>> blockers;
    for (int i = 0; i < 20; ++i) {
        blockers.push_back(std::make_unique<test::PortBlocker>(std::uint16_t(base + i)));
        ASSERT_TRUE(blockers.back()->listening());
    }
    auto options = quick();
    options.failurePause = 1s; // long enough to free the ports before the next cycle begins
    launch(options, base);

    const auto upToFailure = log.waitFor(Kind::failed);
    ASSERT_TRUE(upToFailure);
    auto expected = test::startingTimes(40);
    expected.push_back(LANServer::Status::failed());
    EXPECT_EQ(*upToFailure, expected);

    blockers.clear();
    EXPECT_EQ(ready(), base); // the next cycle starts from the base port again
    const auto all = log.statuses();
    ASSERT_GT(all.size(), 42u);
    EXPECT_EQ(all[41], LANServer::Status::starting());
}

TEST_F(Lifecycle, BusyLastPortFailsWithoutGoingBeyondIt) {
    test::PortBlocker last(65535);
    if (!last.listening())
        GTEST_SKIP() << "port 65535 is in use here";
    launch(quick(), 65535);
    const auto upToFailure = log.waitFor(Kind::failed);
    ASSERT_TRUE(upToFailure);
    EXPECT_EQ(*upToFailure, (std::vector{LANServer::Status::starting(), LANServer::Status::starting(),
                                         LANServer::Status::failed()}));
}

TEST_F(Lifecycle, RetryIfDownDoesNothingWhileReady) {
    launch();
    const std::uint16_t port = ready();
    server->retryIfDown();
    // The request is served after the retry on the server's one thread.
    EXPECT_EQ(test::exchange(port, "GET / HTTP/1.1\r\n\r\n"), pageReply);
    EXPECT_EQ(log.statuses(), (std::vector{LANServer::Status::starting(), LANServer::Status::ready(port)}));
}

TEST_F(Lifecycle, RetryIfDownAfterAFailureStartsAtTheBasePortAtOnce) {
    const std::uint16_t base = test::freePorts(20);
    std::vector<std::unique_ptr<test::PortBlocker>> blockers;
    for (int i = 0; i < 20; ++i)
        blockers.push_back(std::make_unique<test::PortBlocker>(std::uint16_t(base + i)));
    auto options = quick();
    options.failurePause = 1s;
    launch(options, base);
    ASSERT_TRUE(log.waitFor(Kind::failed));

    blockers.clear();
    server->retryIfDown();
    EXPECT_EQ(ready(), base);
    const auto afterRetry = log.statuses();
    EXPECT_EQ(afterRetry.size(), 43u); // 40 starting, failed, starting, ready
    // The pause that was pending when the retry began must not start another cycle.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(log.statuses(), afterRetry);
}

TEST_F(Lifecycle, DestroyingTheServerClosesItsConnectionsAndReportsNothingMore) {
    launch();
    const std::uint16_t port = ready();
    Client silent(port);
    ASSERT_TRUE(silent.connected());
    EXPECT_EQ(test::exchange(port, "GET / HTTP/1.1\r\n\r\n"), pageReply); // the silent one is admitted by now
    server.reset();
    const auto atDestruction = log.statuses();

    const auto received = silent.readAll();
    EXPECT_EQ(received.bytes, "");
    EXPECT_NE(received.end, Client::End::timedOut);
    EXPECT_TRUE(test::portIsFree(port)); // the listener is gone too
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log.statuses(), atDestruction);
}

// Sockets of this process whose own end is on `port`: the listener or the accepted connections.
std::vector<int> socketsOn(std::uint16_t port, bool listening) {
    std::vector<int> found;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int accepting = 0;
        socklen_t size = sizeof accepting;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 &&
            bool(accepting) == listening)
            found.push_back(fd);
    }
    return found;
}

// Whether each listener of this process on `port` is closed when a program is run.
std::vector<bool> listenersClosedOnExec(std::uint16_t port) {
    std::vector<bool> result;
    for (const int fd : socketsOn(port, true))
        result.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
    return result;
}

TEST_F(Lifecycle, ProgramsStartedLaterDoNotInheritTheListener) {
    launch();
    EXPECT_EQ(listenersClosedOnExec(ready()), std::vector<bool>{true});
}

using Connections = Server;

// For each connection this process accepted on `port`: whether it sends small segments at once
// rather than holding them until earlier data is acknowledged.
std::vector<bool> acceptedSendAtOnce(std::uint16_t port) {
    std::vector<bool> result;
    for (const int fd : socketsOn(port, false)) {
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        result.push_back(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) == 0 && noDelay);
    }
    return result;
}

// A reply that goes out in several writes (one too large for the socket buffer) would otherwise have
// its last small segment held until the client acknowledges the one before, which a client delays
// by up to 40 ms.
TEST_F(Connections, RepliesAreNotHeldBackWaitingForAcknowledgements) {
    launch();
    const std::uint16_t port = ready();
    Client first(port), second(port);
    ASSERT_TRUE(first.connected() && second.connected());
    std::vector<bool> accepted;
    EXPECT_TRUE(waitUntil([&] { return (accepted = acceptedSendAtOnce(port)).size() == 2; }));
    EXPECT_EQ(accepted, (std::vector<bool>{true, true}));
}

TEST_F(Connections, The65thConnectionIsClosedWithoutAReplyUntilOneCloses) {
    auto options = quick();
    options.requestDeadline = 20s;
    launch(options);
    const std::uint16_t port = ready();

    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(held.back()->connected());
    }
    {
        Client extra(port);
        extra.send("GET / HTTP/1.1\r\n\r\n");
        const auto received = extra.readAll();
        EXPECT_EQ(received.bytes, "");
        EXPECT_NE(received.end, Client::End::timedOut);
    }

    held.front().reset(); // the server sees the end of stream and counts it out
    std::string reply;
    EXPECT_TRUE(waitUntil([&] { return !(reply = test::exchange(port, "GET / HTTP/1.1\r\n\r\n")).empty(); }));
    EXPECT_EQ(reply, pageReply);
}

TEST_F(Connections, ASilentClientIsDroppedAfterTheRequestDeadline) {
    auto options = quick();
    options.requestDeadline = 300ms;
    launch(options);
    const std::uint16_t port = ready();

    const auto began = std::chrono::steady_clock::now(); // before the server accepts either
    Client silent(port);
    Client partial(port);
    partial.send("GET /state HTTP/1.1\r\nHost: x\r\n");
    const auto fromSilent = silent.readAll();
    const auto fromPartial = partial.readAll();
    EXPECT_EQ(fromSilent.bytes, "");
    EXPECT_EQ(fromSilent.end, Client::End::closed);
    EXPECT_EQ(fromPartial.bytes, "");
    EXPECT_NE(fromPartial.end, Client::End::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
}

TEST_F(Connections, AHalfClosedIncompleteRequestIsDroppedAtOnce) {
    auto options = quick();
    options.requestDeadline = 20s; // far beyond the client's patience below
    launch(options);
    Client client(ready(), 3s);
    client.send("GET /state HTTP/1.1\r\n");
    client.finishSending();
    const auto received = client.readAll();
    EXPECT_EQ(received.bytes, "");
    EXPECT_EQ(received.end, Client::End::closed);
}

TEST_F(Connections, ARequestThatOutgrowsTheLimitBeforeItIsWholeIsDropped) {
    launch();
    Client client(ready());
    client.send("POST /cmd HTTP/1.1\r\nX-Filler: " + std::string(300000, 'a'));
    const auto received = client.readAll();
    EXPECT_EQ(received.bytes, "");
    EXPECT_NE(received.end, Client::End::timedOut);
}

TEST_F(Connections, ARequestLineWithoutATargetIsAnswered400) {
    launch();
    EXPECT_EQ(test::exchange(ready(), "GET\r\n\r\n"), badRequest);
}

TEST_F(Connections, BytesAfterACompleteRequestAreIgnored) {
    launch();
    Client client(ready());
    client.send("GET / HTTP/1.1\r\n\r\nGET /state HTTP/1.1\r\n\r\n");
    const auto received = client.readAll();
    EXPECT_EQ(received.bytes, pageReply);
    EXPECT_EQ(received.end, Client::End::closed);
}

TEST_F(Connections, ARequestArrivingInPiecesIsAnsweredOnceWhole) {
    launch();
    Client client(ready());
    client.send("GET /sta");
    std::this_thread::sleep_for(30ms);
    client.send("te HTTP/1.1\r\n");
    std::this_thread::sleep_for(30ms);
    client.send("\r\n");
    EXPECT_EQ(client.readAll().bytes, replyBytes({"200 OK", "application/json",
                                                  R"({"now":1234.5,"utcOffset":0,"data":{"state":{}}})"}));
}

TEST_F(Connections, StateOfAnyLengthGoesOutWhole) {
    launch(patient());
    const std::uint16_t port = ready();
    for (const std::size_t length : {std::size_t(8192), std::size_t(16) << 20}) {
        std::string document = "{\"pad\":\"" + std::string(length, 'p') + "\"}";
        server->setDocument(std::make_shared<const std::string>(document), code);
        // A slow reader makes the large reply wait for the socket to drain.
        Client client(port, patience);
        client.send("GET /state?x=1 HTTP/1.1\r\n\r\n");
        std::this_thread::sleep_for(50ms);
        const auto received = client.readAll();
        const std::string expected = replyBytes(
            {"200 OK", "application/json", "{\"now\":1234.5,\"utcOffset\":0,\"data\":" + document + "}"});
        EXPECT_EQ(received.end, Client::End::closed) << length;
        EXPECT_EQ(received.bytes.size(), expected.size()) << length;
        EXPECT_TRUE(received.bytes == expected) << length; // megabytes are not worth printing
    }
}

TEST_F(Connections, AnAcceptedCommandReachesTheReceiverOnTheServerThread) {
    launch();
    const std::uint16_t port = ready();
    const std::string body = R"({"op":"start"})";
    EXPECT_EQ(test::exchange(port, "POST /cmd?code=" + code + " HTTP/1.1\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body),
              replyBytes({"200 OK", "application/json", R"({"ok":true})"}));
    const std::lock_guard lock(mutex);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], Command::start());
    EXPECT_NE(commandThreads[0], std::this_thread::get_id());
}

TEST_F(Connections, ConnectionsFromOneDeviceShareOneClientIdentity) {
    launch();
    const std::uint16_t port = ready();
    const std::string forbidden = replyBytes({"403 Forbidden", "application/json", R"({"ok":false})"});
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(test::exchange(port, "GET /check?code=000000 HTTP/1.1\r\n\r\n"), forbidden) << i;
    EXPECT_EQ(test::exchange(port, "GET /check?code=" + code + " HTTP/1.1\r\n\r\n"),
              replyBytes({"429 Too Many Requests", "application/json", R"({"ok":false,"wait":true})"}));
    EXPECT_EQ(server->accepts(code, "127.0.0.1", 1234.5), RemoteAPI::Access::lockedOut);
    EXPECT_EQ(server->accepts(code, "127.0.0.2", 1234.5), RemoteAPI::Access::accepted);
}

// A client that sends a stray line end after its request, while a large reply is still going out,
// must still get the whole reply and a clean close: closing a socket with unread input would reset
// the connection and throw away whatever the kernel had not sent yet.
TEST_F(Connections, BytesArrivingWhileTheReplyGoesOutDoNotCutItShort) {
    launch(patient());
    const std::uint16_t port = ready();
    const auto logo = std::make_shared<const std::string>(std::string(8 << 20, 'L'));
    server->setLogo(logo);
    const auto document =
        std::make_shared<const std::string>("{\"pad\":\"" + std::string(65536, 'p') + "\"}");
    server->setDocument(document, code);
    struct Row {
        const char* request;
        std::string expected;
    };
    const Row rows[] = {
        {"GET /logo HTTP/1.1\r\n\r\n", replyBytes({"200 OK", "image/png", *logo})},
        {"GET /state HTTP/1.1\r\n\r\n",
         replyBytes(
             {"200 OK", "application/json", "{\"now\":1234.5,\"utcOffset\":0,\"data\":" + *document + "}"})},
    };
    for (const Row& row : rows) {
        Client client(port, patience);
        client.send(row.request);
        std::this_thread::sleep_for(50ms);
        client.send("\r\n");
        const auto received = client.readAll();
        EXPECT_EQ(received.end, Client::End::closed) << row.request;
        EXPECT_EQ(received.bytes.size(), row.expected.size()) << row.request;
        EXPECT_TRUE(received.bytes == row.expected) << row.request;
    }
}

// The server's own ends of connections on `port` in this process: bound to the port, not listening.
int serverSideConnections(std::uint16_t port) {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && !listening)
            ++count;
    }
    return count;
}

int openDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// After its reply the server reads and discards what the client still sends, and keeps the
// connection until the client closes or the linger deadline passes, never longer.
TEST_F(Connections, AfterTheReplyTheConnectionWaitsForTheClientUntilTheLingerDeadline) {
    auto options = quick();
    options.lingerDeadline = 3s;
    launch(options);
    const std::uint16_t port = ready();
    test::exchange(port, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(waitUntil([port] { return serverSideConnections(port) == 0; }))
        << "a client that closes at once is let go at once";

    Client client(port);
    const auto asked = std::chrono::steady_clock::now(); // before the server can start the wait
    client.send("GET / HTTP/1.1\r\n\r\n");
    const auto reply = client.readAll();
    EXPECT_EQ(reply.bytes, pageReply);
    EXPECT_EQ(reply.end, Client::End::closed);
    EXPECT_EQ(serverSideConnections(port), 1) << "the server's side waits for the client";
    client.send("late bytes");
    std::this_thread::sleep_for(100ms); // time to read them; reading them must not end the wait
    EXPECT_EQ(serverSideConnections(port), 1) << "late bytes are read and dropped, not a reason to close";

    EXPECT_TRUE(waitUntil([port] { return serverSideConnections(port) == 0; }))
        << "the server's side closed at the deadline";
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 3s) << "closed before the deadline";
}

// Connections that have their reply no longer count against the 64-connection gate, even while the
// server waits for their clients to close.
TEST_F(Connections, ConnectionsWaitingForTheirClientToCloseLeaveTheGate) {
    auto options = quick();
    options.lingerDeadline = 20s;
    launch(options);
    const std::uint16_t port = ready();
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(std::make_unique<Client>(port));
        held.back()->send("GET / HTTP/1.1\r\n\r\n");
        ASSERT_EQ(held.back()->readAll().bytes, pageReply) << i;
    }
    EXPECT_EQ(test::exchange(port, "GET / HTTP/1.1\r\n\r\n"), pageReply);
}

// The owner's receiver throwing must cost only the connection whose command it was: connections
// accepted in the same batch are still served, the listener keeps accepting, and no descriptor is
// left behind.
TEST_F(Connections, AThrowingCommandReceiverCostsOnlyItsOwnConnection) {
    std::atomic<bool> holding{false};
    launch(quick(), test::freePorts(), [&holding](const Command& command) {
        if (command.text == "hold") {
            holding = true;
            std::this_thread::sleep_for(300ms); // the next connections queue up meanwhile
        }
        if (command.text == "throw")
            throw std::runtime_error("the owner failed");
    });
    const std::uint16_t port = ready();
    test::exchange(port, "GET / HTTP/1.1\r\n\r\n"); // the listener's own descriptors are all open now
    ASSERT_TRUE(waitUntil([port] { return serverSideConnections(port) == 0; })); // and that one closed
    const int before = openDescriptors();

    auto post = [](std::string_view text) {
        const std::string body = "{\"op\":\"title\",\"text\":\"" + std::string(text) + "\"}";
        return "POST /cmd?code=" + code + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    const std::string stateReply =
        replyBytes({"200 OK", "application/json", R"({"now":1234.5,"utcOffset":0,"data":{"state":{}}})"});
    {
        Client hold(port);
        hold.send(post("hold"));
        ASSERT_TRUE(waitUntil([&holding] { return holding.load(); }));
        // These three wait in the backlog and are taken in one batch once the server is free.
        Client thrower(port);
        thrower.send(post("throw"));
        Client first(port);
        first.send("GET /state HTTP/1.1\r\n\r\n");
        Client second(port);
        second.send("GET /state HTTP/1.1\r\n\r\n");

        EXPECT_EQ(hold.readAll().bytes, replyBytes({"200 OK", "application/json", R"({"ok":true})"}));
        const auto fromThrower = thrower.readAll();
        EXPECT_EQ(fromThrower.bytes, "");
        EXPECT_NE(fromThrower.end, Client::End::timedOut);
        EXPECT_EQ(first.readAll().bytes, stateReply);
        EXPECT_EQ(second.readAll().bytes, stateReply);
    }
    // A connection that arrives alone, after the throw, is served too.
    EXPECT_EQ(test::exchange(port, post("throw")), "");
    EXPECT_EQ(test::exchange(port, "GET /state HTTP/1.1\r\n\r\n"), stateReply);

    // The server closes its side on its own thread.
    EXPECT_TRUE(waitUntil([before] { return openDescriptors() <= before; }));
    EXPECT_EQ(openDescriptors(), before);
}

// An import's reply waits for its owner, who answers from another thread; meanwhile the server
// serves everyone else. An owner that has not taken the import up by the answer limit leaves the
// browser told that the timer is busy, and can then no longer take it up.
TEST_F(Connections, AnImportIsAnsweredWhenItsOwnerAnswersAndBusyAfterTheLimit) {
    LANServerOptions options = quick();
    options.answerDeadline = 300ms;
    std::mutex jobsLock;
    std::vector<std::shared_ptr<ImportJob>> jobs;
    server = LANServer::create(page, true, options);
    server->setOnStatus(log.receiver());
    server->setOnImport([&](std::shared_ptr<ImportJob> job) {
        const std::lock_guard lock(jobsLock);
        jobs.push_back(std::move(job));
    });
    server->setDocument(std::make_shared<const std::string>(R"({"state":{}})"), code);
    server->start(test::freePorts());
    const std::uint16_t port = ready();
    const std::string body = "Opening,5\r\n";
    const std::string request = "POST /import?code=" + code +
                                " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                body;
    auto jobCount = [&] {
        const std::lock_guard lock(jobsLock);
        return jobs.size();
    };

    Client answered(port);
    answered.send(request);
    ASSERT_TRUE(test::waitUntil([&] { return jobCount() == 1; }));
    EXPECT_EQ(jobs[0]->body(), body);
    // The server goes on serving while the owner works.
    EXPECT_EQ(
        test::exchange(port, "GET /state HTTP/1.1\r\n\r\n"),
        replyBytes({"200 OK", "application/json", R"({"now":1234.5,"utcOffset":0,"data":{"state":{}}})"}));
    std::thread owner([&] {
        ASSERT_TRUE(jobs[0]->claim());
        jobs[0]->answer(true, "Added 1 line.");
        jobs[0]->answer(false, "a second answer is not sent");
    });
    owner.join();
    EXPECT_EQ(answered.readAll().bytes,
              replyBytes({"200 OK", "application/json", R"({"ok":true,"message":"Added 1 line."})"}));

    Client waiting(port);
    waiting.send(request);
    ASSERT_TRUE(test::waitUntil([&] { return jobCount() == 2; }));
    EXPECT_EQ(waiting.readAll().bytes,
              replyBytes({"503 Service Unavailable", "application/json",
                          R"({"ok":false,"message":"The timer is busy. Try again."})"}));
    EXPECT_FALSE(jobs[1]->claim()) << "too late: nothing may be added";
    jobs[1]->answer(true, "Added 1 line."); // goes nowhere
}

TEST(ClientIdentity, IsTheAddressWithoutPortAndMappedAddressesReadAsIPv4) {
    const std::pair<const char*, const char*> rows[] = {{"192.168.1.20", "192.168.1.20"},
                                                        {"::ffff:192.168.1.20", "192.168.1.20"},
                                                        {"2001:db8::1", "2001:db8::1"},
                                                        {"::1", "::1"}};
    for (const auto& [address, identity] : rows)
        EXPECT_EQ(LANServer::clientIdentity(asio::ip::make_address(address)), identity) << address;
}

struct StepCase {
    const char* name;
    std::string buffer;
    bool finished;
    LANServer::Step::Kind expected;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class Steps : public testing::TestWithParam<StepCase> {};

TEST_P(Steps, FollowTheReaderAndTheBufferLimit) {
    EXPECT_EQ(LANServer::decide(GetParam().buffer, GetParam().finished).kind, GetParam().expected);
}

const std::string headFor262144 = "POST /cmd HTTP/1.1\r\nContent-Length: 262144\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Buffers, Steps,
    testing::Values(
        StepCase{"Whole", "GET / HTTP/1.1\r\n\r\n", false, LANServer::Step::Kind::answer},
        StepCase{"WholeAndFinished", "GET / HTTP/1.1\r\n\r\n", true, LANServer::Step::Kind::answer},
        StepCase{"Unreadable", "GET\r\n\r\n", false, LANServer::Step::Kind::reject},
        StepCase{"Partial", "GET / HTTP/1.1\r\n", false, LANServer::Step::Kind::wait},
        StepCase{"PartialAndFinished", "GET / HTTP/1.1\r\n", true, LANServer::Step::Kind::drop},
        StepCase{"NothingAndFinished", "", true, LANServer::Step::Kind::drop},
        StepCase{"HeadAtTheLimit", std::string(262144 + 16384, 'a'), false, LANServer::Step::Kind::wait},
        StepCase{"HeadBeyondTheLimit", std::string(262144 + 16385, 'a'), false, LANServer::Step::Kind::drop},
        StepCase{"BodyStillComingWithinTheLimit", headFor262144 + std::string(1000, 'b'), false,
                 LANServer::Step::Kind::wait},
        // The largest body after an ordinary head, short of its last byte: the head does not count
        // against the body's limit.
        StepCase{"LargestBodyStillComing", headFor262144 + std::string(262143, 'b'), false,
                 LANServer::Step::Kind::wait},
        // Only a head beyond its own room can take a request past the limit before it is whole.
        StepCase{"BodyStillComingAfterAnOversizedHead",
                 "POST /cmd HTTP/1.1\r\nContent-Length: 262144\r\nX-Filler: " + std::string(20000, 'a') +
                     "\r\n\r\n" + std::string(262000, 'b'),
                 false, LANServer::Step::Kind::drop},
        StepCase{"BodyWholeBeyondTheLimit", headFor262144 + std::string(262144, 'b'), false,
                 LANServer::Step::Kind::answer}));

TEST(Steps, AnswerCarriesTheRequest) {
    const auto step = LANServer::decide("GET /state?a=1 HTTP/1.1\r\n\r\n", false);
    ASSERT_EQ(step.kind, LANServer::Step::Kind::answer);
    EXPECT_EQ(step.request, (HTTPRequest{"GET", "/state", {{"a", "1"}}, ""}));
}

} // namespace
} // namespace velmora
