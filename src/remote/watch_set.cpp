/*
 * Keeps m_due and the epoll set in step and turns their events into handler calls. watch() adds to
 * both, then sees that a wait on the set and a timer for the sweep are pending. The wait leads to
 * readReady(), which reports ready descriptors; the timer leads to sweep(), which takes out
 * expired ones and reports them. Both callbacks hold the object weakly, so it must be owned by a
 * shared_ptr, as create() arranges.
 */
#include "remote/watch_set.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include <sys/epoll.h>
#include <unistd.h>

#include <asio/post.hpp>

namespace velmora {
namespace {

// Ready descriptors taken per wake-up before other work gets a turn.
constexpr int readyBatch = 64;

} // namespace

std::shared_ptr<WatchSet> WatchSet::create(asio::io_context& io, Clock::duration slack, Handler readable,
                                           Handler overdue) {
    return std::make_shared<WatchSet>(io, slack, std::move(readable), std::move(overdue));
}

WatchSet::WatchSet(asio::io_context& io, Clock::duration slack, Handler readable, Handler overdue)
    : m_io(io)
    , m_slack(slack)
    , m_readable(std::move(readable))
    , m_overdue(std::move(overdue))
    , m_set(io)
    , m_sweep(io) {
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    if (set < 0)
        return; // nothing can be watched: every watch() says so
    asio::error_code error;
    m_set.assign(set, error);
    // A failed assign leaves ownership of the epoll descriptor here.
    if (error)
        ::close(set);
}

bool WatchSet::watch(int descriptor, Clock::time_point due) noexcept {
    if (!m_set.is_open())
        return false;
    try {
        auto [entry, added] = m_due.try_emplace(descriptor, due);
        if (added) {
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.fd = descriptor;
            if (::epoll_ctl(m_set.native_handle(), EPOLL_CTL_ADD, descriptor, &event) != 0) {
                m_due.erase(entry);
                return false;
            }
        } else {
            entry->second = due;
        }
        if (!m_listening)
            listen();
        // A sweep is armed only if it must come sooner than the pending one. With a slack of 2 s,
        // a deadline at 10 s arms it for 12 s; one at 11 s would need 13 s and shares that sweep,
        // while one at 9 s moves it to 11 s.
        if (due + m_slack < m_sweepAt)
            armSweep(due);
        return true;
    } catch (...) {
        // listen() or armSweep() may throw after registration, so the entry is taken out of both
        // places before failure is reported.
        forget(descriptor, false);
        return false;
    }
}

void WatchSet::forget(int descriptor, bool closing) noexcept {
    if (m_due.erase(descriptor) == 0 || closing)
        return;
    epoll_event ignored{};
    ::epoll_ctl(m_set.native_handle(), EPOLL_CTL_DEL, descriptor, &ignored);
}

void WatchSet::listen() {
    m_listening = true;
    m_set.async_wait(asio::posix::stream_descriptor::wait_read,
                     [weak = weak_from_this()](const asio::error_code& error) {
                         auto self = weak.lock();
                         if (!self)
                             return;
                         // Cleared first, so that a handler calling watch(), or the end of
                         // readReady(), can start the next wait.
                         self->m_listening = false;
                         if (!error)
                             self->readReady();
                     });
}

void WatchSet::readReady() {
    std::array<epoll_event, readyBatch> ready;
    int count;
    do {
        count = ::epoll_wait(m_set.native_handle(), ready.data(), readyBatch, 0);
    } while (count < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        const int descriptor = ready[std::size_t(i)].data.fd;
        if (!watches(descriptor))
            continue; // forgotten by an earlier handler of this batch
        try {
            m_readable(descriptor);
        } catch (...) {
        }
    }
    if (count == readyBatch) {
        // More may be ready: take them after the events already queued.
        asio::post(m_io, [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->readReady();
        });
        return;
    }
    // An empty set starts no wait; the next watch() does.
    if (!m_due.empty() && !m_listening)
        listen();
}

void WatchSet::armSweep(Clock::time_point earliest) {
    // Setting the time again cancels the earlier wait, whose handler then does nothing.
    m_sweepAt = earliest + m_slack;
    m_sweep.expires_at(m_sweepAt);
    m_sweep.async_wait([weak = weak_from_this()](const asio::error_code& error) {
        auto self = weak.lock();
        if (error || !self)
            return;
        self->m_sweepAt = Clock::time_point::max();
        self->sweep();
    });
}

void WatchSet::sweep() {
    const Clock::time_point now = Clock::now();
    std::vector<int> overdue;
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& [descriptor, due] : m_due) {
        if (due <= now)
            overdue.push_back(descriptor);
        else
            earliest = std::min(earliest, due);
    }
    // Handlers run after the walk over m_due, because they may call watch() or forget(), which
    // change the map.
    for (const int descriptor : overdue) {
        forget(descriptor, false);
        try {
            m_overdue(descriptor);
        } catch (...) {
        }
    }
    // A handler may have armed an earlier sweep through watch(); that one then stands.
    if (earliest != Clock::time_point::max() && earliest + m_slack < m_sweepAt)
        armSweep(earliest);
}

} // namespace velmora
