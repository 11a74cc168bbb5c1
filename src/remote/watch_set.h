#pragma once
// Descriptors waiting to become readable, each with a deadline. They all sit in one level-triggered
// epoll set that the event loop watches as a single descriptor, and one timer sweeps out those whose
// deadline has passed: watching a descriptor costs one registration and no timer of its own, and a
// descriptor leaves the set by itself when it is closed. Runs on the io_context's thread only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>

namespace velmora {

class WatchSet : public std::enable_shared_from_this<WatchSet> {
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(int descriptor)>;

    // `readable` runs for a watched descriptor that has bytes or an end of stream to read; it stays
    // watched. `overdue` runs for one whose deadline has passed, once it has left the set. A handler
    // that throws is ignored. The sweep may run up to `slack` after a deadline, so that one wake-up
    // serves deadlines that fall close together. `io` must outlive the set.
    static std::shared_ptr<WatchSet> create(asio::io_context& io, Clock::duration slack, Handler readable,
                                            Handler overdue);
    WatchSet(asio::io_context& io, Clock::duration slack, Handler readable, Handler overdue);
    WatchSet(const WatchSet&) = delete;
    WatchSet& operator=(const WatchSet&) = delete;

    // Watches `descriptor` until `due`, or moves its deadline when it is watched already. Returns
    // false when it cannot be watched (it is then not in the set).
    bool watch(int descriptor, Clock::time_point due) noexcept;
    // Stops watching `descriptor`. Call it before closing the descriptor, with `closing` set so the
    // set is left by the close itself.
    void forget(int descriptor, bool closing) noexcept;
    bool watches(int descriptor) const { return m_due.count(descriptor) != 0; }
    std::size_t size() const { return m_due.size(); }

private:
    void listen();
    void readReady();
    void armSweep(Clock::time_point earliest);
    void sweep();

    asio::io_context& m_io;
    const Clock::duration m_slack;
    const Handler m_readable;
    const Handler m_overdue;
    asio::posix::stream_descriptor m_set; // the epoll set
    bool m_listening = false;
    asio::steady_timer m_sweep;
    Clock::time_point m_sweepAt = Clock::time_point::max(); // max while no sweep is due
    std::unordered_map<int, Clock::time_point> m_due;
};

} // namespace velmora
