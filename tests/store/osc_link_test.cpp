// The Store heard and heard from over OSC: settings in Velmora.conf, commands applied on the Store's
// thread only with the right code, misses counted with the browsers' ones, and the status a desk
// receives on every change, once a second while running, and with a cue when the phase moves on.
#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <lo/lo.h>

#include "remote/lan_server.h"
#include "store/osc_link.h"
#include "store_test_support.h"
#include "support/event_loop.h"
#include "support/loopback.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::pumpFor;
using test::pumpUntil;

// A desk on 127.0.0.1: a UDP socket that sends commands and collects the status sent to it.
class Desk {
public:
    // Set in the body: m_port is declared after m_fd, and its initialiser would reset it to 0.
    Desk() { m_fd = test::boundUdpSocket(m_port, true); }
    ~Desk() { ::close(m_fd); }
    std::uint16_t port() const { return m_port; }

    void send(std::uint16_t to, const std::string& path, const std::string& code,
              const char* text = nullptr) {
        lo_message m = lo_message_new();
        lo_message_add_string(m, code.c_str());
        if (text)
            lo_message_add_string(m, text);
        std::size_t size = lo_message_length(m, path.c_str());
        std::string bytes(size, '\0');
        lo_message_serialise(m, path.c_str(), bytes.data(), &size);
        lo_message_free(m);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(to);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    // Every message received so far: its address and its arguments as text ("4:59", "1", "299").
    struct Heard {
        std::string path;
        std::vector<std::string> args;
    };
    std::vector<Heard> take() {
        std::vector<Heard> heard;
        std::string buffer(65536, '\0');
        for (;;) {
            const ssize_t size = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (size <= 0)
                return heard;
            int result = 0;
            lo_message m = lo_message_deserialise(buffer.data(), std::size_t(size), &result);
            if (!m)
                continue;
            Heard one{buffer.c_str(), {}};
            const char* types = lo_message_get_types(m);
            lo_arg** argv = lo_message_get_argv(m);
            for (int i = 0; i < lo_message_get_argc(m); ++i) {
                if (types[i] == 's')
                    one.args.emplace_back(&argv[i]->s);
                else if (types[i] == 'i')
                    one.args.push_back(std::to_string(argv[i]->i));
                else if (types[i] == 'f')
                    one.args.push_back(std::to_string(int(argv[i]->f)));
            }
            lo_message_free(m);
            heard.push_back(std::move(one));
        }
    }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

std::uint16_t freeUdpPort() {
    Desk probe;
    return probe.port(); // free again once the probe is gone
}

class OscHarness : public test::Harness {
public:
    Store& serve(const OscSettings& osc) {
        writeOscSettings(settings, osc);
        Store::Services services;
        services.clock = [this] { return time; };
        services.tickAutomatically = false;
        services.loopbackOnly = true;
        services.basePort = test::freePort();
        services.writeFile = writes.function();
        store = std::make_unique<Store>(file(), settings, true, time, std::move(services));
        EXPECT_TRUE(pumpUntil([this] { return store->port() != 0; }));
        return *store;
    }
};

std::vector<Desk::Heard> statusesIn(const std::vector<Desk::Heard>& heard) {
    std::vector<Desk::Heard> whole;
    for (const auto& one : heard)
        if (one.path == "/velmora/status")
            whole.push_back(one);
    return whole;
}

TEST(OscSettingsTest, AreOffByDefaultAndReadBackAsWritten) {
    test::Harness h;
    EXPECT_EQ(readOscSettings(h.settings), OscSettings{});
    EXPECT_EQ(OscSettings{}.port, 8787);
    const OscSettings chosen{true, 9100, {u"127.0.0.1:9000"_s, u"desk.local:53001"_s}};
    writeOscSettings(h.settings, chosen);
    EXPECT_EQ(readOscSettings(h.settings), chosen);
    for (const QVariant& bad : {QVariant(u"x"_s), QVariant(0), QVariant(70000)}) {
        h.settings.setValue(u"oscPort"_s, bad);
        EXPECT_EQ(readOscSettings(h.settings).port, defaultOscPort) << bad.toString().toStdString();
    }
}

TEST(OscLinkTest, TellsWhetherItListensAndWhyNot) {
    OscHarness h;
    Store& store = h.serve({});
    ASSERT_TRUE(store.osc());
    EXPECT_EQ(store.osc()->condition(), u"OSC is off."_s);
    EXPECT_EQ(store.osc()->port(), 0);

    const std::uint16_t port = freeUdpPort();
    store.osc()->setSettings({true, port, {}});
    EXPECT_EQ(store.osc()->condition(), u"OSC listens on UDP port %1 of this computer only."_s.arg(port));
    EXPECT_EQ(store.osc()->port(), port);
    EXPECT_EQ(readOscSettings(h.settings).port, port) << "saved in Velmora.conf";

    Desk holder;
    store.osc()->setSettings({true, holder.port(), {}});
    EXPECT_EQ(store.osc()->condition(),
              u"OSC cannot listen on port %1: another program uses it."_s.arg(holder.port()));
    EXPECT_EQ(store.osc()->port(), 0);
}

TEST(OscLinkTest, CommandsNeedTheCodeAndMissesLockOutOscAndBrowsersAlike) {
    OscHarness h;
    const std::uint16_t port = freeUdpPort();
    Store& store = h.serve({true, port, {}});
    Desk desk;
    desk.send(port, "/velmora/message", "000000", "Intruder");
    desk.send(port, "/velmora/message", store.code(), "Wrap up");
    ASSERT_TRUE(pumpUntil([&] { return store.state().message == "Wrap up"; }));

    // Paced, as a desk sends: a burst on a loaded machine may lose datagrams, and the property is
    // the count, not the burst.
    for (int i = 0; i < 19; ++i) {
        desk.send(port, "/velmora/title", "000000", "Intruder");
        pumpFor(5ms);
    }
    ASSERT_TRUE(pumpUntil([&] {
        return test::httpGet(store.port(), "/check?code=" + store.code()).status == 429;
    })) << "20 OSC misses lock the sender out of HTTP too";
    desk.send(port, "/velmora/title", store.code(), "Locked out");
    pumpFor(200ms);
    EXPECT_EQ(store.state().title, "");
}

TEST(OscLinkTest, StatusGoesOutOnEveryChangeEverySecondWhileRunningAndACueAtEachPhase) {
    OscHarness h;
    Desk desk;
    const std::uint16_t port = freeUdpPort();
    Store& store = h.serve({true, port, {u"127.0.0.1:%1"_s.arg(desk.port())}});
    ASSERT_TRUE(pumpUntil([&] { return !statusesIn(desk.take()).empty(); })) << "the status at start";

    store.send(Command::set(125));
    store.send(Command::title("Keynote"));
    store.send(Command(Op::warn, 121.0));
    std::vector<Desk::Heard> heard;
    ASSERT_TRUE(pumpUntil([&] {
        auto more = desk.take();
        heard.insert(heard.end(), more.begin(), more.end());
        return !statusesIn(heard).empty() && statusesIn(heard).back().args.at(0) == "2:05";
    }));
    store.send(Command::start());
    // A second passes on the Store's clock: the status follows without any change of the state.
    std::vector<std::string> times;
    for (int second = 1; second <= 3; ++second) {
        h.time += 1;
        ASSERT_TRUE(pumpUntil([&] {
            auto whole = statusesIn(desk.take());
            for (const auto& one : whole)
                times.push_back(one.args.at(0));
            return !times.empty() && times.back() == "2:0" + std::to_string(5 - second);
        })) << second;
    }
    // The status names every value; the warning point passes and one cue says so.
    h.time += 1;
    store.tickOnce();
    heard.clear();
    ASSERT_TRUE(pumpUntil([&] {
        auto more = desk.take();
        heard.insert(heard.end(), more.begin(), more.end());
        return !statusesIn(heard).empty() && statusesIn(heard).back().args.at(0) == "2:01";
    }));
    const Desk::Heard last = statusesIn(heard).back();
    EXPECT_EQ(last.args, (std::vector<std::string>{"2:01", "121", "warn", "1", "0", "", "", "", "0", ""}));
    int cues = 0;
    for (const auto& one : heard) {
        if (one.path.rfind("/velmora/cue/", 0) == 0) {
            EXPECT_EQ(one.path, "/velmora/cue/warn");
            ++cues;
        }
    }
    EXPECT_EQ(cues, 1);
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                            [](const auto& one) { return one.path == "/velmora/status/phase"; }),
              std::count_if(heard.begin(), heard.end(),
                            [](const auto& one) { return one.path == "/velmora/status"; }));
}

} // namespace
} // namespace velmora
