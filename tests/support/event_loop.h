#pragma once
// Waiting on the Qt event loop of the calling thread: queued calls, timers, D-Bus replies and
// signals from other threads are delivered while the test waits.

#include <chrono>
#include <functional>

namespace velmora::test {

// Runs the event loop until `done` holds (true) or `limit` has passed (false). `done` is looked at
// first, so nothing is delivered when it already holds.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the event loop for `time`: for checking that something does not happen.
void pumpFor(std::chrono::milliseconds time);

} // namespace velmora::test
