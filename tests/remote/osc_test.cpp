/*
 * Checks reading OSC packets into commands, writing timer status as OSC packets, and parsing
 * target addresses, then runs the real server over UDP sockets. Packets are built and decoded with
 * liblo or by hand, so the code under test is measured against a separate encoder. The table tests
 * are pure functions of their input, whereas the endpoint tests send from a Desk socket to an
 * OscServer whose handlers pass codes to a RemoteAPI and collect accepted commands. Since those
 * commands arrive asynchronously, the tests poll for a result under a mutex before they compare.
 */
#include "remote/osc_messages.h"
#include "remote/osc_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <lo/lo.h>

#include "remote/remote_api.h"
#include "support/wait.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Sent as an OSC string, the first argument of a command; open() gives the same text to RemoteAPI,
// which is why messages carrying it are accepted.
const std::string code = "246810";

// One OSC message in wire form, built with liblo: `types` names the arguments in order.
struct Arg {
    // The OSC type tag, which decides the field that is read: `text` for 's', `number` for 'i',
    // 'h', 'f' and 'd', and neither for 'T'.
    char type;
    double number = 0;
    std::string text{};
};
std::string message(const std::string& path, const std::vector<Arg>& args) {
    lo_message m = lo_message_new();
    for (const Arg& arg : args) {
        // A tag without a case here adds no argument at all, so a new type needs its own case
        // before a test can use it.
        switch (arg.type) {
        case 's':
            lo_message_add_string(m, arg.text.c_str());
            break;
        case 'i':
            lo_message_add_int32(m, std::int32_t(arg.number));
            break;
        case 'h':
            lo_message_add_int64(m, std::int64_t(arg.number));
            break;
        case 'f':
            lo_message_add_float(m, float(arg.number));
            break;
        case 'd':
            lo_message_add_double(m, arg.number);
            break;
        case 'T':
            lo_message_add_true(m);
            break;
        }
    }
    // The length covers the address, type tags, arguments and padding, and has to be known first
    // because liblo writes into a buffer that the caller has sized.
    std::size_t size = lo_message_length(m, path.c_str());
    std::string bytes(size, '\0');
    lo_message_serialise(m, path.c_str(), bytes.data(), &size);
    lo_message_free(m);
    return bytes;
}

std::string bundle(const std::vector<std::string>& elements) {
    // The explicit length keeps the terminating zero, which is part of the 8-byte header; without
    // it the string would end after seven characters.
    std::string out("#bundle\0", 8);
    // Eight bytes of time tag, big-endian, so setting byte 15, the last one, gives the value 1.
    out.append(8, '\0');
    out[15] = 1; // "immediately"
    for (const std::string& element : elements) {
        // Each element is preceded by its size in network byte order. An element may itself be the
        // result of bundle(), which is how nesting is built.
        const std::uint32_t size = htonl(std::uint32_t(element.size()));
        out.append(reinterpret_cast<const char*>(&size), 4).append(element);
    }
    return out;
}

Arg s(std::string text) {
    return Arg{'s', 0, std::move(text)};
}

TEST(OscCommands, EveryOperationHasItsAddressAndTakesTheCodeFirst) {
    // Relies on the Op values running from 0 without gaps and on `unknown` coming last; an
    // operation added before it is covered without touching the test.
    for (int i = 0; i < int(Op::unknown); ++i) {
        const Op op = Op(i);
        const std::string path = "/velmora/" + std::string(toString(op));
        const auto read = readOscPacket(message(path, {s(code)}));
        ASSERT_EQ(read.size(), 1u) << path;
        EXPECT_EQ(read[0], (OscCommand{Command(op), code})) << path;
    }
}

TEST(OscCommands, NumbersGiveTheValueAndStringsTheText) {
    struct Row {
        const char* name;
        std::string packet;
        // Empty when the packet must be ignored as a whole.
        std::vector<OscCommand> expected;
    };
    // Two rows cut at exact offsets. "/velmora/start" is 14 characters padded to 16 bytes, so "cut
    // short" leaves an address with no type tags. In the bad bundle, 20 bytes keep the 16-byte
    // header and the size field, which announces 28 bytes while only the four of "zzzz" follow.
    const Row rows[] = {
        {"int", message("/velmora/set", {s(code), {'i', 300}}), {{Command::set(300), code}}},
        {"int64", message("/velmora/add", {s(code), {'h', -60}}), {{Command::add(-60), code}}},
        {"float", message("/velmora/warn", {s(code), {'f', 90.5}}), {{Command(Op::warn, 90.5), code}}},
        {"double", message("/velmora/load", {s(code), {'d', 2}}), {{Command(Op::load, 2.0), code}}},
        {"text",
         message("/velmora/message", {s(code), s("Wrap up")}),
         {{Command(Op::message, std::nullopt, "Wrap up"), code}}},
        {"both",
         message("/velmora/blackout", {s(code), {'i', 1}, s("x")}),
         {{Command(Op::blackout, 1.0, "x"), code}}},
        {"a wrong code is still read; the check comes later",
         message("/velmora/start", {s("000000")}),
         {{Command::start(), "000000"}}},
        {"a bundle gives its messages in order",
         bundle({message("/velmora/start", {s(code)}), message("/velmora/next", {s(code)})}),
         {{Command::start(), code}, {Command::next(), code}}},
        {"bundle inside a bundle",
         bundle({bundle({message("/velmora/pause", {s(code)})})}),
         {{Command::pause(), code}}},
        // What cannot be read changes nothing.
        {"no arguments", message("/velmora/start", {}), {}},
        {"code as a number", message("/velmora/start", {{'i', 246810}}), {}},
        {"argument of another type", message("/velmora/start", {s(code), {'T'}}), {}},
        {"unknown operation", message("/velmora/launch", {s(code)}), {}},
        {"other prefix", message("/other/start", {s(code)}), {}},
        {"status address", message("/velmora/status/time", {s("1:00")}), {}},
        {"upper case", message("/velmora/START", {s(code)}), {}},
        {"not OSC", "GET / HTTP/1.1\r\n\r\n", {}},
        {"cut short", message("/velmora/start", {s(code)}).substr(0, 16), {}},
        {"empty", "", {}},
        {"bundle with a bad size", bundle({message("/velmora/start", {s(code)})}).substr(0, 20) + "zzzz", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(readOscPacket(row.packet), row.expected) << row.name;
}

// Whatever bytes arrive, reading never fails and never yields a command without a code string:
// every prefix and every one-byte change of a valid packet.
TEST(OscCommands, DamagedPacketsReadAsNothingOrAsWellFormedCommands) {
    // 48 bytes long: 20 for the address, 8 for the tags, 8 for the code, 4 for the integer and 8
    // for the text. That makes 49 prefixes and 48 × 8 = 384 damaged copies.
    const std::string valid = message("/velmora/message", {s(code), {'i', 3}, s("Hello")});
    // The result is dropped because a prefix passes as long as reading it neither crashes nor
    // throws; the last round reads the whole packet.
    for (std::size_t length = 0; length <= valid.size(); ++length)
        readOscPacket(valid.substr(0, length));
    for (std::size_t at = 0; at < valid.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = valid;
            damaged[at] = char(damaged[at] ^ (1 << bit));
            // A flip inside the code or the text can still leave a readable message, so only the
            // operation is checked and not the number of commands.
            for (const OscCommand& read : readOscPacket(damaged))
                EXPECT_NE(read.command.op, Op::unknown);
        }
    }
}

// Decodes a status packet back with liblo: its address and arguments as text, e.g. "s:4:59".
std::pair<std::string, std::vector<std::string>> decode(std::string packet) {
    // `packet` is taken by value because liblo wants a writable buffer. Bytes it cannot parse give
    // an empty pair, which matches no expected entry.
    int result = 0;
    lo_message m = lo_message_deserialise(packet.data(), packet.size(), &result);
    if (!m)
        return {};
    std::vector<std::string> args;
    const char* types = lo_message_get_types(m);
    lo_arg** argv = lo_message_get_argv(m);
    for (int i = 0; i < lo_message_get_argc(m); ++i) {
        switch (types[i]) {
        case 's':
            // liblo's `s` member is only the first character of a string stored in place, so its
            // address is the start of the zero-terminated text.
            args.push_back(std::string("s:") + &argv[i]->s);
            break;
        case 'f':
            // Truncated to a whole number to keep the expected text simple; a fraction in the
            // packet would not show up here.
            args.push_back("f:" + std::to_string(int(argv[i]->f)));
            break;
        case 'i':
            args.push_back("i:" + std::to_string(argv[i]->i));
            break;
        default:
            args.push_back(std::string(1, types[i]));
        }
    }
    lo_message_free(m);
    // c_str() makes the copy stop at the first zero byte, which ends the address at the front of
    // the packet.
    return {std::string(packet.c_str()), args};
}

// A 300-second countdown started at 1000, so it reaches zero at 1300, the warning at 1180 and
// danger at 1270. Index 1 makes "Keynote" the current line and "Panel" the next.
TimerState runningShow() {
    TimerState state;
    state.duration = 300;
    state.running = true;
    state.startedAt = 1000;
    state.warnAt = 120;
    state.dangerAt = 30;
    state.message = "Wrap up";
    std::vector<Segment> lines(3);
    lines[0].title = "Welcome";
    lines[0].seconds = 300;
    lines[1].title = "Keynote";
    lines[1].seconds = 300;
    lines[2].title = "Panel";
    lines[2].seconds = 300;
    state.segments = SharedList<Segment>(lines);
    state.index = 1;
    return state;
}

TEST(OscStatusValues, CarryTheTimeThePhaseAndTheLines) {
    const TimerState state = runningShow();
    struct Row {
        double at;
        const char* time;
        double seconds;
        Phase phase;
    };
    // Remaining time is rounded up: at 1000.5 there are 299.5 seconds left, shown as 5:00, and at
    // 1299.5 the last half second still shows 0:01. Exactly 120 left already counts as warn. Past
    // zero the seconds turn negative while the text gets a plus sign.
    const Row rows[] = {
        {1000.0, "5:00", 300, Phase::normal}, {1000.5, "5:00", 300, Phase::normal},
        {1180.0, "2:00", 120, Phase::warn},   {1271.0, "0:29", 29, Phase::danger},
        {1299.5, "0:01", 1, Phase::danger},   {1301.0, "+0:01", -1, Phase::over},
    };
    for (const Row& row : rows) {
        const OscStatus status = oscStatus(state, row.at);
        EXPECT_EQ(status.time, row.time) << row.at;
        EXPECT_EQ(status.seconds, row.seconds) << row.at;
        EXPECT_EQ(status.phase, row.phase) << row.at;
        EXPECT_TRUE(status.running);
        EXPECT_EQ(status.current, "Keynote");
        EXPECT_EQ(status.next, "Panel");
        EXPECT_EQ(status.message, "Wrap up");
    }
    TimerState counting = runningShow();
    // Counting up rounds down instead: 61.9 seconds elapsed read as 61, or 1:01.
    counting.mode = TimerMode::up;
    EXPECT_EQ(oscStatus(counting, 1061.9).seconds, 61);
    EXPECT_EQ(oscStatus(counting, 1061.9).time, "1:01");
    TimerState unloaded = runningShow();
    // With -1 no line is loaded, so the current title is empty and the next one is the first line.
    unloaded.index = -1;
    EXPECT_EQ(oscStatus(unloaded, 1000).current, "");
    EXPECT_EQ(oscStatus(unloaded, 1000).next, "Welcome");
}

TEST(OscStatusValues, GoOutOneAddressEachAndAllTogether) {
    OscStatus status;
    status.time = "4:59";
    status.seconds = 299;
    status.phase = Phase::warn;
    status.running = true;
    status.blackout = false;
    status.message = "Wrap up";
    status.current = "Keynote";
    status.next = "Panel";
    // Negative means ahead of schedule: 75 seconds is the 1:15 in the text below. Both are set by
    // hand, since the packets only carry them.
    status.behind = -75;
    status.schedule = "1:15 ahead";
    std::vector<std::pair<std::string, std::vector<std::string>>> decoded;
    for (const std::string& packet : oscStatusPackets(status))
        decoded.push_back(decode(packet));
    // The order matters, as the lists are compared element by element: ten packets with one value
    // each, then one holding the same ten values in the same order.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"/velmora/status/time", {"s:4:59"}},
        {"/velmora/status/seconds", {"f:299"}},
        {"/velmora/status/phase", {"s:warn"}},
        {"/velmora/status/running", {"i:1"}},
        {"/velmora/status/blackout", {"i:0"}},
        {"/velmora/status/message", {"s:Wrap up"}},
        {"/velmora/status/current", {"s:Keynote"}},
        {"/velmora/status/next", {"s:Panel"}},
        {"/velmora/status/behind", {"f:-75"}},
        {"/velmora/status/schedule", {"s:1:15 ahead"}},
        {"/velmora/status",
         {"s:4:59", "f:299", "s:warn", "i:1", "i:0", "s:Wrap up", "s:Keynote", "s:Panel", "f:-75",
          "s:1:15 ahead"}},
    };
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(decode(oscCuePacket(Phase::danger)),
              (std::pair<std::string, std::vector<std::string>>{"/velmora/cue/danger", {"s:danger"}}));
}

TEST(OscTargets, ReadHostAndPort) {
    // Ports run from 1 to 65535 and must be all digits. An IPv6 host needs brackets, which are not
    // kept in the host, because in "::1:9000" the port could not be told from the address.
    const std::pair<const char*, std::optional<OscTarget>> rows[] = {
        {"127.0.0.1:9000", OscTarget{"127.0.0.1", 9000}},
        {"desk.local:53001", OscTarget{"desk.local", 53001}},
        {"[::1]:8000", OscTarget{"::1", 8000}},
        {"127.0.0.1", std::nullopt},
        {"127.0.0.1:0", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:80x", std::nullopt},
        {":9000", std::nullopt},
        {"::1:9000", std::nullopt},
        {"a b:9000", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(oscTargetFromText(text), expected) << text;
        if (expected) {
            // text() therefore has to put the brackets back around "::1", or its own output would
            // be refused.
            EXPECT_EQ(oscTargetFromText(expected->text()), expected) << text;
        }
    }
}

// A UDP socket on 127.0.0.1 that sends to the server and receives what is sent to it.
class Desk {
public:
    // Set in the body: m_port is declared after m_fd, and its initialiser would reset it to 0.
    Desk() { m_fd = test::boundUdpSocket(m_port); }
    ~Desk() { ::close(m_fd); }
    std::uint16_t port() const { return m_port; }
    void send(std::uint16_t to, const std::string& packet) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(to);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address),
                 sizeof address);
    }
    // The next packet, or empty after `limit`.
    std::string receive(std::chrono::milliseconds limit = 3s) {
        pollfd wanted{m_fd, POLLIN, 0};
        // Covers both a timeout (0) and a failed poll (-1).
        if (::poll(&wanted, 1, int(limit.count())) <= 0)
            return {};
        // Larger than any UDP payload, so a packet is not cut off; the string is then shrunk to
        // what arrived.
        std::string buffer(65536, '\0');
        const ssize_t size = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        buffer.resize(size > 0 ? std::size_t(size) : 0);
        return buffer;
    }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

class OscEndpoint : public testing::Test {
protected:
    // Asks for port 0 so that the system picks a free one and parallel runs do not collide; tests
    // read the real number from server->port().
    void open(std::vector<OscTarget> targets = {}) {
        api.setDocument(nullptr, code);
        OscServer::Handlers handlers;
        handlers.accepts = [this](const std::optional<std::string>& presented, std::string_view client,
                                  double now) { return api.accepts(presented, client, now); };
        handlers.onCommand = [this](const Command& command) {
            // Commands are delivered while the test thread is reading the list, so both sides
            // lock; received() hands out a copy for the same reason.
            const std::lock_guard lock(mutex);
            commands.push_back(command);
        };
        // A fixed clock puts all misses at one moment, and the tests pass the same 5000.0 when
        // they ask RemoteAPI directly, so lock-out does not depend on how fast they run.
        handlers.clock = [] { return 5000.0; };
        std::string problem;
        server = OscServer::open(0, true, std::move(targets), std::move(handlers), problem);
        ASSERT_TRUE(server) << problem;
    }
    std::vector<Command> received() {
        const std::lock_guard lock(mutex);
        return commands;
    }

    RemoteAPI api{"page"};
    std::unique_ptr<OscServer> server;
    std::mutex mutex;
    std::vector<Command> commands;
};

TEST_F(OscEndpoint, DrivesCommandsWithTheRightCodeOnlyAndCountsMissesTowardTheSameLockOut) {
    open();
    Desk desk;
    // The wrong code goes between two right ones, so once the second command has arrived the miss
    // has been handled too.
    desk.send(server->port(), message("/velmora/start", {s(code)}));
    desk.send(server->port(), message("/velmora/message", {s("111111"), s("Intruder")}));
    desk.send(server->port(), message("/velmora/next", {s(code)}));
    ASSERT_TRUE(waitUntil([&] { return received().size() == 2; }));
    EXPECT_EQ(received(), (std::vector<Command>{Command::start(), Command::next()}));
    EXPECT_EQ(api.clientsWithMisses(), 1u) << "the wrong code counted one miss for 127.0.0.1";

    // 19 more misses over OSC lock the sender out: over OSC and over HTTP alike.
    for (int i = 0; i < 19; ++i)
        desk.send(server->port(), message("/velmora/pause", {s("000000")}));
    desk.send(server->port(), bundle({message("/velmora/reset", {s(code)})}));
    ASSERT_TRUE(
        waitUntil([&] { return api.accepts(code, "127.0.0.1", 5000.0) == RemoteAPI::Access::lockedOut; }));
    // The lock-out can be seen before the bundle is handled; the pause gives a wrongly accepted
    // reset time to reach the list.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(received().size(), 2u) << "no command while locked out, even with the right code";
    EXPECT_EQ(api.accepts(code, "127.0.0.2", 5000.0), RemoteAPI::Access::accepted) << "other devices go on";
}

TEST_F(OscEndpoint, StatusGoesToEveryTarget) {
    // The desks come first because open() needs their port numbers.
    Desk first, second;
    open({{"127.0.0.1", first.port()}, {"localhost", second.port()}});
    // The number is known at once; the name is looked up on the server's thread.
    ASSERT_TRUE(waitUntil([&] {
        // Sent again on each try, since a packet sent before the name is resolved would not reach
        // the second desk, and UDP does not repeat it.
        server->send({oscCuePacket(Phase::warn)});
        return !second.receive(20ms).empty();
    }));
    // Several copies may be queued here by now; they are identical, so the oldest will do.
    EXPECT_EQ(first.receive(), oscCuePacket(Phase::warn));
}

TEST(OscOpening, ABusyPortIsReportedAsInUse) {
    Desk holder; // holds a UDP port of 127.0.0.1
    std::string problem;
    // Empty handlers are enough, as opening is expected to fail before a packet could be read.
    EXPECT_FALSE(OscServer::open(holder.port(), true, {}, {}, problem));
    EXPECT_EQ(problem,
              "OSC cannot listen on port " + std::to_string(holder.port()) + ": another program uses it.");
}

} // namespace
} // namespace velmora
