// The shared test helpers themselves: a fault here would make other tests pass or fail for the
// wrong reason.
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback.h"
#include "support/qt_printing.h"
#include "support/temporary_home.h"
#include "support/wait.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// A reply whose head can't be read whole is expected to come back like no reply at all: status 0,
// empty reason, no headers, no body. The other rows pin what is kept and what is trimmed, such as
// spaces around a value but not the colons inside it.
TEST(LoopbackHttp, RepliesAreTakenApart) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string reason;
        HeaderList headers;
        std::string body;
    } const cases[] = {
        {"plain",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi",
         200,
         "OK",
         {{"Content-Type", "text/plain"}, {"Content-Length", "2"}},
         "hi"},
        {"reason of several words",
         "HTTP/1.1 429 Too Many Requests\r\n\r\n",
         429,
         "Too Many Requests",
         {},
         ""},
        {"spaces around values, colons in them",
         "HTTP/1.0 302 Found\r\nLocation:  http://x:1/ \r\n\r\n",
         302,
         "Found",
         {{"Location", "http://x:1/"}},
         ""},
        {"body holding a blank line", "HTTP/1.1 200 OK\r\n\r\na\r\n\r\nb", 200, "OK", {}, "a\r\n\r\nb"},
        {"nothing", "", 0, "", {}, ""},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", 0, "", {}, ""},
        {"not HTTP", "SSH-2.0-x\r\n\r\n", 0, "", {}, ""},
        {"status not three digits", "HTTP/1.1 20 OK\r\n\r\n", 0, "", {}, ""},
    };
    for (const Case& c : cases) {
        const HttpReply reply = parseHttpReply(c.bytes);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.reason, c.reason) << c.name;
        EXPECT_EQ(reply.headers, c.headers) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
    }
    // Two names that differ only in case show that the lookup ignores case and returns the first,
    // here a. The head must end before the line break of its last header line.
    const HttpReply reply = parseHttpReply("HTTP/1.1 200 OK\r\ncontent-type: a\r\nContent-Type: b\r\n\r\n");
    EXPECT_EQ(reply.header("CONTENT-TYPE"), "a");
    EXPECT_EQ(reply.header("Content-Length"), std::nullopt);
    EXPECT_EQ(reply.head, "HTTP/1.1 200 OK\r\ncontent-type: a\r\nContent-Type: b");
}

// A server of one connection on 127.0.0.1 that records the request and answers with `reply`, or
// answers nothing and holds the connection open when `reply` is empty.
class OneShotServer {
public:
    // Leaving the address's port at 0 lets the system pick one, which getsockname then reads back.
    // If one of these calls fails, port stays 0 and no thread is started; that is what ASSERT_NE
    // on port checks in the tests.
    explicit OneShotServer(std::string reply)
        : m_reply(std::move(reply)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_fd, 1) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
        // The thread starts last, once the socket listens and port is set.
        m_thread = std::thread([this] {
            const int connection = ::accept(m_fd, nullptr, nullptr);
            if (connection < 0)
                return;
            char chunk[4096];
            // TCP may deliver the request in pieces, so reading goes on until the head and the
            // body are whole.
            while (!whole(request)) {
                const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                request.append(chunk, std::size_t(n));
            }
            if (!m_reply.empty())
                ::send(connection, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            else
                waitUntil([this] { return m_stop.load(); }, 30s);
            ::close(connection);
        });
    }
    // The order matters: m_stop releases a thread that is holding a silent connection, shutdown
    // wakes one still blocked in accept, and join waits for it to end. The descriptor is closed
    // last, so the thread never uses a number the system may have handed out again.
    ~OneShotServer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }

    std::uint16_t port = 0;
    std::string request; // read once the reply has come back

private:
    // The head and as many bytes after it as its Content-Length names.
    static bool whole(const std::string& bytes) {
        const std::size_t end = bytes.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        // Without a Content-Length, find gives npos, the largest value, so length < end fails and
        // the body counts as 0; the same test ignores those words when they stand in the body. The
        // 16 skips the name, colon and space, and stoul stops at the line break.
        const std::size_t length = bytes.find("Content-Length: ");
        const std::size_t body = length < end ? std::stoul(bytes.substr(length + 16)) : 0;
        // The 4 is the CRLF CRLF that ends the head; with Content-Length: 2 the request is whole
        // at end + 6 bytes.
        return bytes.size() >= end + 4 + body;
    }

    int m_fd = -1;
    std::string m_reply;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Comparing the exact request text fixes the order too: Host, then the Content-Length worked out
// from the body, 2 for {}, then the caller's headers.
TEST(LoopbackHttp, SendsTheRequestAndReadsTheWholeReply) {
    OneShotServer server("HTTP/1.1 201 Created\r\nX-Id: 7\r\n\r\n{\"ok\":true}");
    ASSERT_NE(server.port, 0);
    const HttpReply reply = httpPost(server.port, "/cmd?code=1", "{}", {{"Origin", "http://127.0.0.1"}});
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.header("X-Id"), "7");
    EXPECT_EQ(reply.body, "{\"ok\":true}");
    EXPECT_EQ(server.request, "POST /cmd?code=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n"
                              "Origin: http://127.0.0.1\r\n\r\n{}");
}

TEST(LoopbackHttp, ASilentServerCostsNoMoreThanTheTimeout) {
    OneShotServer server("");
    ASSERT_NE(server.port, 0);
    const auto began = std::chrono::steady_clock::now();
    const HttpReply reply = httpGet(server.port, "/", {}, 300ms);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(reply.status, 0);
    // The lower bound shows that the client did wait for a reply; a refused connection would also
    // give status 0, but at once.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 20s); // bounded, with room for a loaded machine
}

TEST(LoopbackHttp, NobodyListeningIsAnEmptyReply) {
    const std::uint16_t port = freePort();
    EXPECT_EQ(httpGet(port, "/").status, 0);
    EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n"), "");
}

TEST(FreePorts, AllOfARunAreFreeAndABlockedOneIsNot) {
    const std::uint16_t first = freePorts(5);
    EXPECT_GE(first, 20000);
    EXPECT_LE(first + 4, 59999);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(portIsFree(std::uint16_t(first + i))) << i;
    // While this blocker lives, neither a probe nor a second blocker may get the port.
    const PortBlocker blocker(first);
    ASSERT_TRUE(blocker.listening());
    EXPECT_FALSE(portIsFree(first));
    EXPECT_FALSE(PortBlocker(first).listening());
}

TEST(TemporaryHome, PointsTheHomeFoldersIntoItselfAndPutsThemBack) {
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/velmora-config", 1);
    ::unsetenv("XDG_STATE_HOME");
    // One variable has been set and another unset by now, so both ways of restoring are exercised:
    // the old value put back and the variable removed again.
    const QByteArray home = qgetenv("HOME");
    QString path;
    {
        // The inner scope ends the home's life before the last checks; path is copied out so that
        // the removed folder can still be looked for.
        TemporaryHome temporary;
        ASSERT_TRUE(temporary.isValid());
        path = temporary.path();
        EXPECT_EQ(qEnvironmentVariable("HOME"), path);
        EXPECT_EQ(qEnvironmentVariable("XDG_DATA_HOME"), temporary.dataHome());
        EXPECT_EQ(qEnvironmentVariable("XDG_CONFIG_HOME"), temporary.configHome());
        EXPECT_EQ(qEnvironmentVariable("XDG_CACHE_HOME"), path + u"/.cache"_s);
        EXPECT_EQ(qEnvironmentVariable("XDG_STATE_HOME"), path + u"/.local/state"_s);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            EXPECT_TRUE(QFileInfo(qEnvironmentVariable(name)).isDir()) << name;
        EXPECT_EQ(temporary.filePath(u"a.json"_s), path + u"/a.json"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(qgetenv("HOME"), home);
    EXPECT_EQ(qgetenv("XDG_CONFIG_HOME"), "/nonexistent/velmora-config");
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_STATE_HOME"));
    ::unsetenv("XDG_CONFIG_HOME");
}

// The expected text comes from GoogleTest's printing of the equal std::string, so the test does
// not depend on how it quotes or escapes.
TEST(QtPrinting, StringsArePrintedAsTheirUtf8Text) {
    using ::testing::PrintToString;
    EXPECT_EQ(PrintToString(u"say \"hi\"\n"_s), PrintToString(std::string("say \"hi\"\n")));
    // In UTF-8, U+00EB is the two bytes C3 AB and U+20AC the three bytes E2 82 AC.
    EXPECT_EQ(PrintToString(u"Zo\u00eb \u20ac"_s), PrintToString(std::string("Zo\xC3\xAB \xE2\x82\xAC")));
    EXPECT_EQ(PrintToString(QByteArray("ab\n")), PrintToString(std::string("ab\n")));
}

} // namespace
} // namespace velmora::test
