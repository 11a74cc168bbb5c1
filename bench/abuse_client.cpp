// Load and abuse against a running Velmora on 127.0.0.1, one scenario per run, each bounded in time.
// Every request goes on a fresh connection, as the server closes each one after its reply. Prints
// the figures of the scenario and exits non-zero when the server broke one of its promises.
//
//   abuse_client poll PORT [CONNECTIONS=64] [SECONDS=30]     closed-loop polling of /state
//   abuse_client browsers PORT [BROWSERS=1000] [SECONDS=20]  each browser polls /state twice a second
//   abuse_client silent PORT [CLIENTS=64]                    clients that connect and send nothing
//   abuse_client guess PORT CODE [SECONDS=70]                wrong codes as fast as one client can
//   abuse_client streams PORT CODE PID [STREAMS=10000] [POLLERS=5000] [SECONDS=30]
//                                                            push streams of /events receiving one
//                                                            change a second, beside browsers polling
//                                                            twice a second; delivery, CPU, memory
//   abuse_client trickle PORT PID [CLIENTS=32] [SECONDS=10]  never-ending heads, one byte per
//                                                            millisecond each, against /state latency
//                                                            and the CPU time of PID's server thread
//
// Only 127.0.0.1 is ever contacted.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Based on the steady clock, so a change of the wall clock during a run cannot distort a deadline
// or a latency.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Set once by main before a scenario starts and held in host byte order; openSocket converts it
// for each connection.
std::uint16_t g_port = 0;

// How one request ended.
enum class Outcome { answered, refused, failed, timedOut };

// The status and body keep their empty defaults unless the outcome is answered. The latency is
// also filled in for requests that failed or timed out, where it is the time until the request was
// given up.
struct Result {
    Outcome outcome;
    int status = 0;     // the reply's status code when answered
    double latency = 0; // seconds from connect to the end of the reply
    std::string body;   // the reply's body when answered
};

// Splits a whole reply; false when it is not a complete HTTP reply.
bool parseReply(const std::string& bytes, int& status, std::string& body) {
    // Nine characters of prefix and three digits of status make 12, so the number read at offset 9
    // lies inside the text.
    if (bytes.rfind("HTTP/1.1 ", 0) != 0 || bytes.size() < 12)
        return false;
    // atoi stops at the first character that is no digit: "HTTP/1.1 200 OK" gives 200.
    status = std::atoi(bytes.c_str() + 9);
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    // The search runs over the whole reply and is case-sensitive, so a match past the end of the
    // head belongs to the body and does not count.
    const std::size_t lengthAt = bytes.find("Content-Length: ");
    if (lengthAt == std::string::npos || lengthAt > headEnd)
        return false;
    // The name, colon and space are 16 characters; the digits end at the carriage return.
    const std::size_t length = std::strtoull(bytes.c_str() + lengthAt + 16, nullptr, 10);
    // The body must match the announced length exactly, so a reply cut short and one with surplus
    // bytes are both rejected. With the blank line at offset 80 and a length of 20, the reply must
    // be 80 + 4 + 20 = 104 bytes.
    if (bytes.size() - headEnd - 4 != length)
        return false;
    body = bytes.substr(headEnd + 4);
    return true;
}

// Returns a non-blocking socket that the caller must close, usually with the handshake still under
// way. Gives -1 when descriptors run out or connect fails at once; any other failure to create a
// socket ends the program with code 2, as no scenario could give a meaningful figure after it.
int openSocket(bool abruptClose) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE))
        return -1; // out of descriptors with this many requests in flight: counted as failed
    if (fd < 0) {
        std::perror("socket");
        std::exit(2);
    }
    // Without this, small writes could be held back and merged, which would blur the latencies and
    // the single bytes that trickle sends.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (abruptClose) {
        // A reset on close leaves no TIME_WAIT behind when a scenario opens connections by the
        // hundred thousand; the reply has been read whole by then.
        linger abrupt{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(g_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EINPROGRESS is the normal answer of a non-blocking connect. Whether the connection succeeded
    // shows later, when the socket becomes writable and SO_ERROR is read.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Many requests in flight at once on one epoll loop.
class Loop {
public:
    using Done = void (*)(void* context, const Result& result);

    // The context is handed back untouched with each result and must outlive the loop. The
    // callback must not call start() on the same loop: expire() reports timeouts while it walks
    // m_open, and adding to that vector would invalidate the walk.
    Loop(Done done, void* context, bool abruptClose)
        : m_epoll(::epoll_create1(EPOLL_CLOEXEC))
        , m_done(done)
        , m_context(context)
        , m_abrupt(abruptClose) {}
    ~Loop() { ::close(m_epoll); }

    // Opens a connection and queues the request, which goes out from turn() once the socket is
    // writable. When the connection cannot be opened, the callback already runs inside this call
    // and inFlight() does not rise. The timeout is in seconds and counts from here.
    void start(std::string request, double timeout = 10) {
        // On the heap because epoll keeps the bare pointer, which must stay the same while m_open
        // grows.
        auto* c = new Connection;
        c->request = std::move(request);
        c->started = Clock::now();
        c->timeout = timeout;
        c->fd = openSocket(m_abrupt);
        if (c->fd < 0) {
            finish(c, Outcome::failed);
            return;
        }
        epoll_event event{};
        // EPOLLOUT announces both the end of the handshake and room to send, so one handler covers
        // connecting and writing.
        event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
        event.data.ptr = c;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, c->fd, &event);
        // A connection must be in m_open before it can finish: finishWith frees at once whatever
        // it does not find there, while expire() frees the rest.
        m_open.push_back(c);
        ++m_inFlight;
    }

    // Counts open sockets, not entries of m_open, which may still hold finished connections until
    // the next expire().
    std::size_t inFlight() const { return m_inFlight; }

    // Handles what is ready within `waitMs`, then expires connections past their timeout.
    void turn(int waitMs) {
        // Up to 256 events are taken per turn. The registration is level-triggered, so sockets
        // left over are reported again on the next turn.
        epoll_event events[256];
        const int count = ::epoll_wait(m_epoll, events, 256, waitMs);
        for (int i = 0; i < count; ++i)
            handle(static_cast<Connection*>(events[i].data.ptr), events[i].events);
        // expire() walks every open connection, so under load it runs on one turn in 64 only, and
        // otherwise when nothing was ready. A timeout can therefore be noticed somewhat late. It
        // must come after the event loop above, since it frees connections.
        if (++m_turns % 64 == 0 || count == 0)
            expire();
    }

private:
    // One request from start() to its result. It outlives its socket: after finishing, fd is -1
    // and done is set, and the memory goes with the next expire().
    struct Connection {
        int fd = -1;
        std::string request;
        std::size_t sent = 0;
        std::string received;
        Clock::time_point started;
        double timeout = 10;
        bool done = false;
    };

    // Moves one connection forward as far as it can go without blocking: first writes what is left
    // of the request, then reads. The reply is judged only when the server closes, as the close is
    // what marks its end.
    void handle(Connection* c, std::uint32_t events) {
        if (c->done)
            return;
        if ((events & EPOLLOUT) && c->sent < c->request.size()) {
            // A non-blocking connect reports its failure here. A connection turned down by the
            // system thus counts as failed, while refused is kept for a server that accepted and
            // closed without a byte.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                finish(c, Outcome::failed);
                return;
            }
            // MSG_NOSIGNAL keeps a write to a closed connection from killing the program with
            // SIGPIPE. A short write only advances `sent`, and the next event continues from
            // there.
            const ssize_t wrote =
                ::send(c->fd, c->request.data() + c->sent, c->request.size() - c->sent, MSG_NOSIGNAL);
            if (wrote > 0)
                c->sent += std::size_t(wrote);
            if (c->sent == c->request.size()) {
                // Stop asking for writability once the request is out. An idle socket is nearly
                // always writable, so a level-triggered EPOLLOUT would wake every turn for
                // nothing.
                epoll_event event{};
                event.events = EPOLLIN | EPOLLRDHUP;
                event.data.ptr = c;
                ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c->fd, &event);
            }
        }
        // Reading does not wait for the request to be fully sent, because a server that turns a
        // client away may close before reading it.
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
            char buffer[65536];
            // Reads until the socket is empty or closed. On EAGAIN the bytes so far stay in
            // `received` and a later event carries on.
            for (;;) {
                const ssize_t got = ::recv(c->fd, buffer, sizeof buffer, 0);
                if (got > 0) {
                    c->received.append(buffer, std::size_t(got));
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return;
                if (got < 0 && errno == EINTR)
                    continue;
                // End of stream, or a reset.
                if (c->received.empty()) {
                    // Closed or reset without a single byte: this is how a refusal at the server's
                    // gate is recognised.
                    finish(c, Outcome::refused);
                    return;
                }
                Result result{Outcome::answered, 0, 0, {}};
                if (!parseReply(c->received, result.status, result.body)) {
                    finish(c, Outcome::failed);
                    return;
                }
                // Taken when the close is seen, so the latency includes the server's closing of
                // the connection as well as its reply.
                result.latency = secondsSince(c->started);
                finishWith(c, result);
                return;
            }
        }
    }

    // Frees finished connections, times out those that are too old and keeps the others, by
    // building a new list and swapping it in at the end.
    void expire() {
        const auto now = Clock::now();
        std::vector<Connection*> keep;
        keep.reserve(m_open.size());
        for (Connection* c : m_open) {
            if (c->done) {
                delete c;
                continue;
            }
            if (std::chrono::duration<double>(now - c->started).count() > c->timeout) {
                // The connection is still in m_open at this point, because the swap comes last. So
                // finishWith leaves the memory alone and the delete below is the only one;
                // removing the entry from m_open earlier would free it twice.
                finish(c, Outcome::timedOut);
                delete c;
                continue;
            }
            keep.push_back(c);
        }
        m_open.swap(keep);
    }

    // Ends a request that has no usable reply; status and body stay empty and the latency is the
    // time spent on it.
    void finish(Connection* c, Outcome outcome) {
        Result result{outcome, 0, 0, {}};
        result.latency = secondsSince(c->started);
        finishWith(c, result);
    }

    // Every ending passes through here. It closes the socket, lowers the count and reports the
    // result, each at most once: the check on fd guards the first two, `done` the last.
    void finishWith(Connection* c, const Result& result) {
        if (c->fd >= 0) {
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c->fd, nullptr);
            ::close(c->fd);
            c->fd = -1;
            --m_inFlight;
        }
        if (!c->done) {
            c->done = true;
            // A registered connection is left to expire(), whose walk may be the caller. One whose
            // socket never opened is in no list, so it must be freed here. The callback below then
            // uses only the context and the result, never the connection.
            if (std::find(m_open.begin(), m_open.end(), c) == m_open.end())
                delete c; // never registered: failed to connect
            m_done(m_context, result);
        }
    }

    int m_epoll;
    Done m_done;
    void* m_context;
    bool m_abrupt;
    // Owns its connections, including finished ones that expire() has not yet removed.
    std::vector<Connection*> m_open;
    std::size_t m_inFlight = 0;
    std::uint64_t m_turns = 0;
};

// The blank line ends the request, as a GET has no body. Shared by all scenarios that measure or
// probe /state.
const std::string stateRequest = "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Counts the results of one Loop, which receives record() as its callback and the tally as its
// context. `ok` is the part of `answered` with status 200, so total() leaves it out. Latencies are
// kept for each answered request, whatever its status.
struct Tally {
    std::uint64_t answered = 0, ok = 0, refused = 0, failed = 0, timedOut = 0;
    std::vector<double> latencies;

    static void record(void* context, const Result& r) {
        auto* t = static_cast<Tally*>(context);
        switch (r.outcome) {
        case Outcome::answered:
            ++t->answered;
            if (r.status == 200)
                ++t->ok;
            t->latencies.push_back(r.latency);
            break;
        case Outcome::refused:
            ++t->refused;
            break;
        case Outcome::failed:
            ++t->failed;
            break;
        case Outcome::timedOut:
            ++t->timedOut;
            break;
        }
    }

    std::uint64_t total() const { return answered + refused + failed + timedOut; }

    // Gives milliseconds, or 0 without samples. The position is p times the number of samples,
    // rounded down: with 5 samples and p = 0.5 that is 2, the third smallest. The cap at the last
    // index matters for p = 1. Sorts in place, so the order of arrival is lost.
    double percentile(double p) {
        if (latencies.empty())
            return 0;
        std::sort(latencies.begin(), latencies.end());
        const std::size_t at = std::min(latencies.size() - 1, std::size_t(p * double(latencies.size())));
        return latencies[at] * 1000;
    }
};

// Each connection takes a descriptor and the usual soft limit is far below what the larger
// scenarios open. A process may raise its soft limit up to the hard one without special rights.
void raiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Keeps the given number of requests in flight, starting a new one for each that ends, so the
// server's own speed sets the rate. Inside this namespace a bare poll means this function; the
// system call has to be written ::poll.
int poll(int connections, double seconds) {
    Tally tally;
    Loop loop(&Tally::record, &tally, true);
    const auto start = Clock::now();
    for (int i = 0; i < connections; ++i)
        loop.start(stateRequest);
    while (secondsSince(start) < seconds) {
        loop.turn(10);
        while (loop.inFlight() < std::size_t(connections) && secondsSince(start) < seconds)
            loop.start(stateRequest);
    }
    // Lets the last requests end. This cannot hang, as each one is answered, closed or expired
    // after its 10 seconds.
    while (loop.inFlight() > 0)
        loop.turn(10);
    // Includes the draining above, because the requests that ended there are in the total too.
    const double elapsed = secondsSince(start);
    // Everything other than a 200 counts as an error here, refusals included, unlike in browsers()
    // where the gate may turn clients away.
    const std::uint64_t errors = tally.total() - tally.ok;
    std::printf(
        "poll: %d connections for %.1f s: %llu requests, %llu answered 200, %llu refused, %llu failed, "
        "%llu timed out; %.0f requests/s, p50 %.2f ms, p99 %.2f ms\n",
        connections, elapsed, static_cast<unsigned long long>(tally.total()),
        static_cast<unsigned long long>(tally.ok), static_cast<unsigned long long>(tally.refused),
        static_cast<unsigned long long>(tally.failed), static_cast<unsigned long long>(tally.timedOut),
        double(tally.total()) / elapsed, tally.percentile(0.5), tally.percentile(0.99));
    return errors == 0 ? 0 : 1;
}

// Each browser polls on its own timetable whether or not its previous request has returned, so a
// slow server does not lower the load. `next` holds when each one is due, in seconds since the
// start.
int browsers(int count, double seconds) {
    Tally tally;
    // Browsers close normally (no reset), as a real one would.
    Loop loop(&Tally::record, &tally, false);
    // A fixed seed gives the same starting times on every run, so that runs can be compared.
    std::mt19937 random(12345);
    std::vector<double> next(count);
    // Spreads the first polls over half a second; otherwise all the browsers would arrive in the
    // same instant, twice a second.
    for (double& n : next)
        n = std::uniform_real_distribution<double>(0, 0.5)(random);
    const auto start = Clock::now();
    std::uint64_t launched = 0;
    while (secondsSince(start) < seconds) {
        const double now = secondsSince(start);
        for (double& n : next) {
            if (n <= now) {
                loop.start(stateRequest, 5);
                ++launched;
                // Counted from the time it was due, not from now, so small delays do not add up: a
                // poll due at 1.20 s but sent at 1.23 s is followed by one at 1.70 s.
                n += 0.5;
            }
        }
        // The short wait limits how late a due browser is noticed.
        loop.turn(2);
    }
    // One second more than the timeout of the requests, so that stragglers are expired and counted
    // rather than left out of the tally.
    const auto drainUntil = Clock::now() + std::chrono::seconds(6);
    while (loop.inFlight() > 0 && Clock::now() < drainUntil)
        loop.turn(10);
    const double total = double(tally.total());
    std::printf("browsers: %d polling twice a second for %.0f s: %llu requests (%.0f/s); answered %.2f %% "
                "(%llu), refused at the gate %.2f %% (%llu), failed %llu, timed out %llu; p50 %.2f ms, "
                "p99 %.2f ms\n",
                count, seconds, static_cast<unsigned long long>(launched), double(launched) / seconds,
                100.0 * double(tally.answered) / total, static_cast<unsigned long long>(tally.answered),
                100.0 * double(tally.refused) / total, static_cast<unsigned long long>(tally.refused),
                static_cast<unsigned long long>(tally.failed),
                static_cast<unsigned long long>(tally.timedOut), tally.percentile(0.5),
                tally.percentile(0.99));
    return tally.failed == 0 && tally.timedOut == 0 && tally.answered > 0 ? 0 : 1;
}

// The resident memory of a process in kB.
long residentKB(int pid) {
    // Gives 0 when the process cannot be read. The line looks like "VmRSS:   5120 kB"; atol skips
    // the blanks and stops after the digits, here giving 5120.
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!file)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(file);
    return kb;
}

// User and system CPU seconds of a whole process.
double cpuSeconds(int pid) {
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return 0;
    char text[2048];
    const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[size] = 0;
    // The name stands in parentheses and may itself contain spaces or parentheses, so the fields
    // can be counted reliably only after the last closing one.
    const char* after = std::strrchr(text, ')');
    if (!after)
        return 0;
    // Both stay 0 if the scan below fails. It starts two characters on, past the parenthesis and
    // the space, then skips fields 3 to 13.
    unsigned long user = 0, system = 0;
    // Fields after the name: state is 3; utime and stime are 14 and 15.
    std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    // The kernel counts in clock ticks: at 100 ticks per second, 250 ticks are 2.5 seconds.
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

// One push stream. epoll holds its address, so the vector of streams must keep its size while the
// scenario runs.
struct Stream {
    int fd = -1;
    bool sent = false;
    bool opened = false; // the first event arrived
    bool ended = false;
    std::string pending;    // bytes not yet scanned
    std::vector<char> seen; // per change number
};

// Opens the streams group by group, then for the measured time sends one title change a second and
// polls /state beside it. All of it runs on one thread, which turns three epoll sets in rotation:
// the streams, the pollers and the commands. Each title carries its number, by which a stream's
// event is matched to its sending time.
int streams(const std::string& code, int pid, int count, int pollers, double seconds) {
    const int changes = int(seconds);
    const long memoryBefore = residentKB(pid);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Stream> all(static_cast<std::size_t>(count));
    const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Changes are numbered from 1, so slot 0 stays unused; the same holds for `seen`.
    std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(changes) + 2);
    std::vector<double> delays;
    // Room for one delay per stream and change, 300000 with the defaults, so that no reallocation
    // disturbs the timing.
    delays.reserve(std::size_t(count) * std::size_t(changes));
    int opened = 0;

    // Sends the request once the socket is writable, then reads what is there and scans it for
    // complete events.
    auto handle = [&](Stream& s, std::uint32_t events) {
        if (!s.sent && (events & EPOLLOUT)) {
            if (::send(s.fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
                s.sent = true;
                epoll_event event{};
                event.events = EPOLLIN | EPOLLRDHUP;
                event.data.ptr = &s;
                ::epoll_ctl(epoll, EPOLL_CTL_MOD, s.fd, &event);
            }
        }
        if (!(events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
            return;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(s.fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // Setting fd to -1 matters: the clean-up at the end skips the stream, and connect()
            // may use it again.
            if (got <= 0) {
                s.ended = true;
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, s.fd, nullptr);
                ::close(s.fd);
                s.fd = -1;
                return;
            }
            s.pending.append(buffer, std::size_t(got));
        }
        // Taken once for everything just read, so the time spent scanning is not counted as
        // delivery time.
        const auto now = Clock::now();
        std::size_t end;
        // A blank line ends an event. An incomplete one stays in `pending` until the rest arrives.
        while ((end = s.pending.find("\n\n")) != std::string::npos) {
            const std::string_view event(s.pending.data(), end);
            if (event.find("data: ") != std::string_view::npos) {
                if (!s.opened) {
                    s.opened = true;
                    ++opened;
                }
                const std::size_t at = event.find("\"title\":\"seq-");
                if (at != std::string_view::npos) {
                    // The text searched for is 13 characters long, so this reads the digits after
                    // it: "seq-7" gives 7. atoi may look past the view, but the view lies inside
                    // `pending` and the digits end at the closing quote.
                    const int number = std::atoi(event.data() + at + 13);
                    // Only the first event with a given number is timed for each stream, since
                    // later ones may still show the same title. The range check drops titles from
                    // elsewhere and keeps both indexes valid.
                    if (number >= 1 && number <= changes && !s.seen[std::size_t(number)]) {
                        s.seen[std::size_t(number)] = 1;
                        delays.push_back(
                            std::chrono::duration<double>(now - sentAt[std::size_t(number)]).count());
                    }
                }
            }
            s.pending.erase(0, end + 2);
        }
    };
    auto turn = [&](int waitMs) {
        epoll_event events[512];
        const int ready = ::epoll_wait(epoll, events, 512, waitMs);
        for (int i = 0; i < ready; ++i)
            handle(*static_cast<Stream*>(events[i].data.ptr), events[i].events);
    };

    // Open the streams 50 at a time, as a room of phones would arrive: connections whose request
    // the server has not read yet count against its gate of 64. One refused is tried again.
    const auto openStart = Clock::now();
    // Starts a stream from scratch, also after a refusal. The old socket must be closed already,
    // as its descriptor is overwritten here; handle() does that before it sets `ended`.
    auto connect = [&](Stream& s) {
        s = Stream{};
        s.seen.assign(std::size_t(changes) + 2, 0);
        s.fd = openSocket(false);
        if (s.fd < 0)
            return;
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
        event.data.ptr = &s;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, s.fd, &event);
    };
    // No new group starts after 120 seconds, so a server that lets few streams in cannot hold the
    // scenario up without end.
    for (int first = 0; first < count && secondsSince(openStart) < 120; first += 50) {
        const int last = std::min(count, first + 50);
        for (int i = first; i < last; ++i)
            connect(all[std::size_t(i)]);
        const auto groupStart = Clock::now();
        for (;;) {
            turn(5);
            int waiting = 0;
            for (int i = first; i < last; ++i) {
                Stream& s = all[std::size_t(i)];
                // Refused streams are retried during the first 5 seconds of their group only. The
                // group is given up after 10, so even a late retry has about 5 seconds to receive
                // its first event.
                if (s.ended && !s.opened && secondsSince(groupStart) < 5)
                    connect(s);
                waiting += !s.opened;
            }
            if (waiting == 0 || secondsSince(groupStart) > 10)
                break;
        }
    }
    const double openTook = secondsSince(openStart);
    // Read before the pollers and commands begin, so that the growth since memoryBefore is due to
    // the streams.
    const long memoryOpen = residentKB(pid);

    Tally polled;
    Loop pollLoop(&Tally::record, &polled, false);
    Tally commanded;
    Loop commandLoop(&Tally::record, &commanded, true);
    std::mt19937 random(12345);
    std::vector<double> next(static_cast<std::size_t>(pollers));
    for (double& n : next)
        n = std::uniform_real_distribution<double>(0, 0.5)(random);
    // Leaves out the cost of opening the streams; only the steady state is measured.
    const double cpuBefore = cpuSeconds(pid);
    const auto start = Clock::now();
    int sentChanges = 0;
    std::uint64_t launched = 0;
    // Three seconds more than the load, so that the last changes can still reach the streams.
    while (secondsSince(start) < seconds + 3) {
        const double now = secondsSince(start);
        // Change number k goes out at k - 0.5 seconds: the first at 0.5, the second at 1.5, and
        // with 30 seconds the last at 29.5.
        if (sentChanges < changes && now >= sentChanges + 0.5) {
            ++sentChanges;
            const std::string body =
                "{\"op\":\"title\",\"text\":\"seq-" + std::to_string(sentChanges) + "\"}";
            // Must be set before the command starts, as handle() subtracts it. The delay thus
            // covers the whole way: connecting, the command and the push.
            sentAt[std::size_t(sentChanges)] = Clock::now();
            commandLoop.start("POST /cmd?code=" + code + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
        }
        if (now < seconds) {
            for (double& n : next) {
                if (n <= now) {
                    pollLoop.start(stateRequest, 5);
                    ++launched;
                    n += 0.5;
                }
            }
        }
        // Only the streams wait, for up to 1 ms; the other two loops take what is ready. That
        // keeps an idle pass from spinning and a busy one from delaying the others.
        turn(1);
        pollLoop.turn(0);
        commandLoop.turn(0);
    }
    const double cpu = cpuSeconds(pid) - cpuBefore;
    const double wall = secondsSince(start);

    // A stream counts only if it saw every number from 1 to sentChanges; a single gap rules it
    // out.
    int everyChange = 0;
    for (const Stream& s : all) {
        int got = 0;
        for (int k = 1; k <= sentChanges; ++k)
            got += s.seen[std::size_t(k)];
        everyChange += got == sentChanges;
    }
    std::sort(delays.begin(), delays.end());
    // Expects `delays` to be sorted and picks by the same rule as Tally::percentile, in
    // milliseconds.
    auto at = [&](double p) {
        return delays.empty()
                   ? 0.0
                   : delays[std::min(delays.size() - 1, std::size_t(p * double(delays.size())))] * 1000;
    };
    const double pollTotal = double(polled.total());
    std::printf(
        "streams: %d opened of %d in %.1f s; %d changes, one a second: %.2f %% of the streams received "
        "every change; delivery p50 %.1f ms, p99 %.1f ms, max %.1f ms; commands answered %llu of %d\n",
        opened, count, openTook, sentChanges, 100.0 * everyChange / count, at(0.5), at(0.99),
        delays.empty() ? 0.0 : delays.back() * 1000, static_cast<unsigned long long>(commanded.ok),
        sentChanges);
    // The CPU share covers all threads of the process, so it can exceed 100 %. Growth is divided
    // by the number of streams asked for: 50000 kB over 10000 streams is 5.0 kB each.
    std::printf(
        "streams: server CPU %.1f %% of one core over %.0f s; memory %.0f MB before, %.0f MB with the "
        "streams open: %.1f kB per stream\n",
        100.0 * cpu / wall, wall, memoryBefore / 1024.0, memoryOpen / 1024.0,
        double(memoryOpen - memoryBefore) / count);
    std::printf(
        "streams: beside them %d browsers polling twice a second: %llu requests, answered %.2f %% "
        "(refused %llu, failed %llu, timed out %llu); p50 %.2f ms, p99 %.2f ms\n",
        pollers, static_cast<unsigned long long>(launched),
        pollTotal > 0 ? 100.0 * double(polled.answered) / pollTotal : 0.0,
        static_cast<unsigned long long>(polled.refused), static_cast<unsigned long long>(polled.failed),
        static_cast<unsigned long long>(polled.timedOut), polled.percentile(0.5), polled.percentile(0.99));
    for (Stream& s : all)
        if (s.fd >= 0)
            ::close(s.fd);
    ::close(epoll);
    // This scenario only reports; its exit code does not depend on the figures.
    return 0;
}

// One blocking request with a deadline; for the scenarios that go one at a time.
Result once(const std::string& request, bool abrupt = true) {
    Result result{Outcome::timedOut, 0, 0, {}};
    // Declared before the loop, so that it is still alive whenever the loop calls back.
    struct Catch {
        Result* into;
        static void done(void* context, const Result& r) { *static_cast<Catch*>(context)->into = r; }
    } catcher{&result};
    Loop loop(&Catch::done, &catcher, abrupt);
    loop.start(request, 5);
    while (loop.inFlight() > 0)
        loop.turn(50);
    return result;
}

// Fills the server's gate with clients that say nothing and notes when each is dropped, while a
// normal client probes alongside. Passes when the silent ones are dropped in time, the probe is
// refused before that and served after it, and the gate is free again at the end.
int silent(int count) {
    std::vector<int> fds;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const int fd = openSocket(false);
        if (fd < 0) {
            std::printf("silent: connection %d could not be opened\n", i);
            return 1;
        }
        fds.push_back(fd);
    }
    // A negative time marks a client that is still connected.
    std::vector<double> droppedAt(count, -1);
    std::size_t dropped = 0;
    bool refusedWhileFull = false, answeredWhileFull = false;
    double firstServedAfterDrop = -1;
    double lastProbe = 0;
    while (secondsSince(start) < 9) {
        // Built anew on each pass from the clients still connected, so a dropped one is counted
        // once.
        std::vector<pollfd> waits;
        for (int i = 0; i < count; ++i)
            if (droppedAt[i] < 0)
                waits.push_back({fds[i], POLLIN, 0});
        if (!waits.empty())
            ::poll(waits.data(), waits.size(), 5);
        for (const pollfd& w : waits) {
            if (!(w.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char byte;
            const ssize_t got = ::recv(w.fd, &byte, 1, MSG_DONTWAIT);
            if (got > 0) {
                std::printf("silent: the server sent bytes to a client that asked nothing\n");
                return 1;
            }
            // The descriptors stay open until the end of the scenario, so each number occurs once
            // and gives the index of its client.
            const auto at = std::find(fds.begin(), fds.end(), w.fd) - fds.begin();
            droppedAt[at] = secondsSince(start);
            ++dropped;
        }
        // A normal client every 50 ms: refused while the silent ones fill the gate, served once
        // slots free.
        if (secondsSince(start) - lastProbe >= 0.05 && firstServedAfterDrop < 0) {
            lastProbe = secondsSince(start);
            const Result r = once(stateRequest);
            // Only probes after the first half second and before the first drop are judged:
            // earlier, the server may not have taken in all the silent clients; later, a slot may
            // be free.
            if (dropped == 0 && secondsSince(start) > 0.5) {
                if (r.outcome == Outcome::refused)
                    refusedWhileFull = true;
                if (r.outcome == Outcome::answered)
                    answeredWhileFull = true;
            }
            if (dropped > 0 && r.outcome == Outcome::answered && r.status == 200)
                firstServedAfterDrop = secondsSince(start);
        }
        if (dropped == std::size_t(count) && firstServedAfterDrop >= 0)
            break;
    }
    for (int fd : fds)
        ::close(fd);
    // Starting values that any real drop replaces; without a drop they are printed as they are.
    double first = 1e9, last = 0;
    for (double d : droppedAt) {
        if (d >= 0) {
            first = std::min(first, d);
            last = std::max(last, d);
        }
    }
    const bool allDropped = dropped == std::size_t(count);
    // The times count from before the first connection was opened. Drops between 5.01 s and 5.20 s
    // pass, while a first drop at 4.50 s fails as too early.
    const bool inTime = allDropped && first >= 4.9 && last <= 6.5;
    // Every silent client counted out: a whole gate's worth of clients is served afterwards.
    int servedAfter = 0;
    for (int i = 0; i < count; ++i) {
        const Result r = once(stateRequest);
        servedAfter += r.outcome == Outcome::answered && r.status == 200;
    }
    std::printf(
        "silent: %zu of %d dropped without a reply, between %.2f s and %.2f s; a normal client %s while "
        "they held the gate%s; served again %.0f ms after the first drop; afterwards %d of %d "
        "served one after another\n",
        dropped, count, first, last, refusedWhileFull ? "was refused" : "was never refused",
        answeredWhileFull ? " (and was once answered)" : "",
        firstServedAfterDrop >= 0 ? (firstServedAfterDrop - first) * 1000 : -1.0, servedAfter, count);
    return allDropped && inTime && refusedWhileFull && !answeredWhileFull && firstServedAfterDrop >= 0 &&
                   servedAfter == count
               ? 0
               : 1;
}

// Gives the revision as text, or "?" when there is no answer or no such field; guess() treats "?"
// as a failure, so that two missing readings do not pass as equal.
std::string stateRev() {
    const Result r = once(stateRequest);
    if (r.outcome != Outcome::answered)
        return "?";
    // The state document carries "rev":N; the rest of it moves with the clock of the envelope.
    const std::size_t at = r.body.find("\"rev\":");
    if (at == std::string::npos)
        return "?";
    // The name with its quotes and colon is 6 characters. With it at offset 10 and the next comma
    // at 18, the value is the 2 characters from offset 16.
    return r.body.substr(at + 6, r.body.find_first_of(",}", at) - at - 6);
}

// Sends wrong codes one after another and keeps its own record of the misses, to check that at
// most 20 count within 60 seconds, that even the right code is locked out then, and that none of
// the attempts changed the state's revision.
int guess(const std::string& code, double seconds) {
    const std::string revBefore = stateRev();
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> digits(0, 999999);
    std::deque<double> misses; // when each 403 came back
    std::vector<double> allMisses;
    std::uint64_t requests = 0, refused403 = 0, locked429 = 0, other = 0;
    std::uint64_t rightWhileLocked = 0, rightAcceptedWhileLocked = 0, rightAcceptedFree = 0;
    const auto start = Clock::now();
    double lastRight = 0;
    while (secondsSince(start) < seconds) {
        const double now = secondsSince(start);
        // Kept a little longer than the 60.5 seconds needed below, so that nothing is dropped too
        // early.
        while (!misses.empty() && misses.front() < now - 61)
            misses.pop_front();
        // Twice a second, the right code: it must be refused while the client is surely locked out.
        if (now - lastRight >= 0.5) {
            lastRight = now;
            // The client cannot know the server's exact times, so it allows half a second either
            // way. `recent` holds misses that surely still count, `possible` those that might.
            // With 20 misses, the oldest 60.0 s ago, they are 19 and 20: neither branch below
            // applies and the answer is not judged.
            const auto recent =
                std::count_if(misses.begin(), misses.end(), [&](double t) { return t >= now - 59.5; });
            const auto possible =
                std::count_if(misses.begin(), misses.end(), [&](double t) { return t >= now - 60.5; });
            const Result r = once("GET /check?code=" + code + " HTTP/1.1\r\n\r\n");
            if (recent >= 20) {
                ++rightWhileLocked;
                // Anything but a 429 counts against the server here, a missing reply included.
                if (r.status != 429)
                    ++rightAcceptedWhileLocked;
            } else if (possible < 20 && r.status == 200) {
                ++rightAcceptedFree;
            }
            continue;
        }
        // Six digits and the terminating zero fit. The draw is repeated if it hits the right code,
        // which would otherwise start something and spoil the comparison of revisions.
        char wrong[8];
        do
            std::snprintf(wrong, sizeof wrong, "%06d", digits(random));
        while (wrong == code);
        const Result r = once(std::string("POST /cmd?code=") + wrong +
                              " HTTP/1.1\r\nContent-Length: 14\r\n\r\n{\"op\":\"start\"}");
        // The checks with the right code are not included, as they leave the loop body earlier.
        ++requests;
        if (r.outcome == Outcome::answered && r.status == 403) {
            ++refused403;
            misses.push_back(secondsSince(start));
            allMisses.push_back(secondsSince(start));
        } else if (r.outcome == Outcome::answered && r.status == 429) {
            ++locked429;
        } else {
            ++other;
        }
    }
    // The most misses counted within any 60 seconds (by the time each refusal came back).
    std::size_t most = 0;
    // A window slides over the ordered times: i is its newest miss, j its oldest within the limit.
    // For misses at 0, 10 and 65 s, the last one moves j to the second, and the largest count
    // stays 2. j cannot pass i, as the difference is then 0.
    for (std::size_t i = 0, j = 0; i < allMisses.size(); ++i) {
        while (allMisses[i] - allMisses[j] > 59.99)
            ++j;
        most = std::max(most, i - j + 1);
    }
    const std::string revAfter = stateRev();
    std::printf("guess: %.0f s, %llu wrong codes sent (%.0f/s): %llu refused with 403 (misses counted), %llu "
                "locked out with 429, %llu other; at most %zu misses counted within any 60 s; the right code "
                "refused while locked out %llu of %llu times, accepted when free %llu times; rev before %s, "
                "after %s\n",
                seconds, static_cast<unsigned long long>(requests), double(requests) / seconds,
                static_cast<unsigned long long>(refused403), static_cast<unsigned long long>(locked429),
                static_cast<unsigned long long>(other), most,
                static_cast<unsigned long long>(rightWhileLocked - rightAcceptedWhileLocked),
                static_cast<unsigned long long>(rightWhileLocked),
                static_cast<unsigned long long>(rightAcceptedFree), revBefore.c_str(), revAfter.c_str());
    // At least one check during a lockout is required, because a run that never reached the limit
    // would prove nothing about it.
    return most <= 20 && rightAcceptedWhileLocked == 0 && rightWhileLocked > 0 && revBefore == revAfter &&
                   revBefore != "?" && other == 0
               ? 0
               : 1;
}

// CPU time (user and system, in clock ticks) of the thread named "velmora-server" in process `pid`.
long serverThreadTicks(int pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    long ticks = -1;
    DIR* folder = ::opendir(tasks.c_str());
    if (folder) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string comm;
            if (FILE* f = std::fopen((tasks + name + "/comm").c_str(), "r")) {
                char text[64] = {};
                if (std::fgets(text, sizeof text, f))
                    comm = text;
                std::fclose(f);
            }
            // Compared as a prefix, because the line read from the file still ends with a newline.
            if (comm.rfind("velmora-server", 0) != 0)
                continue;
            if (FILE* f = std::fopen((tasks + name + "/stat").c_str(), "r")) {
                char line[1024] = {};
                if (std::fgets(line, sizeof line, f)) {
                    // Fields 14 and 15 (utime, stime) come after the parenthesised name.
                    const char* after = std::strrchr(line, ')');
                    long utime = 0, stime = 0;
                    if (after && std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                                             &utime, &stime) == 2)
                        ticks = utime + stime;
                }
                std::fclose(f);
            }
        }
        ::closedir(folder);
    }
    return ticks;
}

// Holds latencies in seconds and gives percentiles in milliseconds, by the same rule as Tally.
struct Latencies {
    std::vector<double> values;
    double percentile(double p) {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))] * 1000;
    }
};

// Measures the server twice with the same probe, first left alone and then while the slow clients
// feed it, so that the second figures have a baseline. The verdict rests on the CPU share of the
// server thread alone; latencies are only printed.
int trickle(int pid, int clients, double seconds) {
    const double tick = double(::sysconf(_SC_CLK_TCK));
    // Calls `during` about once a millisecond and probes /state every 20 ms. A probe blocks until
    // it ends, so `during` pauses meanwhile and the clients send somewhat less than a byte per
    // millisecond.
    auto probeFor = [&](double duration, Latencies& into, auto&& during) {
        const auto start = Clock::now();
        // Negative, so that the first probe goes out at once.
        double lastProbe = -1;
        while (secondsSince(start) < duration) {
            during();
            if (secondsSince(start) - lastProbe >= 0.02) {
                lastProbe = secondsSince(start);
                const Result r = once(stateRequest);
                if (r.outcome == Outcome::answered && r.status == 200)
                    into.values.push_back(r.latency);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    Latencies quiet;
    const long quietStart = serverThreadTicks(pid);
    probeFor(2, quiet, [] {});
    const long quietTicks = serverThreadTicks(pid) - quietStart;

    // All start as -1, which makes the first call of feed open them in the same way as it later
    // replaces dropped ones.
    std::vector<int> fds(clients, -1);
    std::uint64_t bytes = 0, reconnects = 0;
    // Stops in the middle of a header value. Only carriage returns follow, never a line feed, so
    // the head is never complete.
    const std::string head = "GET /state HTTP/1.1\r\nX-Filler: ";
    auto feed = [&] {
        for (int& fd : fds) {
            if (fd < 0) {
                fd = openSocket(true);
                if (fd < 0)
                    continue;
                // Includes the first connection of each client, so the printed number is that of
                // all connections opened.
                ++reconnects;
                // The socket is non-blocking and its handshake may still be running, so wait
                // briefly for it to become writable before sending the head.
                pollfd wait{fd, POLLOUT, 0};
                ::poll(&wait, 1, 100);
                ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            }
            if (::send(fd, "\r", 1, MSG_NOSIGNAL) == 1) {
                // A full send buffer is no reason to reconnect: the connection is kept and tried
                // again on the next pass.
                ++bytes;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ::close(fd); // dropped by the server's request deadline: come back at once
                fd = -1;
            }
        }
    };
    Latencies busy;
    const long busyStart = serverThreadTicks(pid);
    probeFor(seconds, busy, feed);
    const long busyTicks = serverThreadTicks(pid) - busyStart;
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);

    // The final 2 is the length in seconds of the quiet phase and must change along with the
    // probeFor call above. At 100 ticks per second, 4 ticks over those 2 seconds are 2 % of a
    // core.
    const double quietShare = 100.0 * double(quietTicks) / tick / 2;
    const double busyShare = 100.0 * double(busyTicks) / tick / seconds;
    std::printf(
        "trickle: %d clients sent %llu bytes one at a time over %.0f s (%llu connections); server thread "
        "%.1f %% of a core (%.1f %% when quiet); /state p50 %.2f ms, p99 %.2f ms (quiet: p50 %.2f ms, "
        "p99 %.2f ms)\n",
        clients, static_cast<unsigned long long>(bytes), seconds, static_cast<unsigned long long>(reconnects),
        busyShare, quietShare, busy.percentile(0.5), busy.percentile(0.99), quiet.percentile(0.5),
        quiet.percentile(0.99));
    // The limit is a tenth of a core: at 100 ticks per second, 80 ticks over 10 seconds are 8 %
    // and pass.
    return busyTicks >= 0 && busyShare < 10 ? 0 : 1;
}

} // namespace

// Exits with 0 when the scenario passed, 1 when a promise was broken, and 2 for wrong usage or a
// socket that could not be created.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: abuse_client poll|browsers|silent|guess PORT [...]\n");
        return 2;
    }
    // Must come before the scenario, which may open thousands of sockets.
    raiseDescriptorLimit();
    const std::string scenario = argv[1];
    g_port = std::uint16_t(std::atoi(argv[2]));
    // Takes the argument at that position or the default when it is absent. Text that is no number
    // reads as 0.
    auto number = [&](int at, double fallback) { return argc > at ? std::atof(argv[at]) : fallback; };
    if (scenario == "poll")
        return poll(int(number(3, 64)), number(4, 30));
    if (scenario == "browsers")
        return browsers(int(number(3, 1000)), number(4, 20));
    if (scenario == "silent")
        return silent(int(number(3, 64)));
    // The code and the process id are required. Without them none of the branches applies and the
    // call ends as an unknown scenario.
    if (scenario == "streams" && argc > 4)
        return streams(argv[3], std::atoi(argv[4]), int(number(5, 10000)), int(number(6, 5000)),
                       number(7, 30));
    if (scenario == "trickle" && argc > 3)
        return trickle(std::atoi(argv[3]), int(number(4, 32)), number(5, 10));
    if (scenario == "guess" && argc > 3)
        return guess(argv[3], number(4, 70));
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
}
