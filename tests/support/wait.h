#pragma once
// Waiting on a condition, never on a guess of how long the machine takes.

#include <chrono>
#include <functional>

namespace velmora::test {

// For work done on other threads: looks at `done` every two milliseconds until it holds (true) or
// `limit` has passed (false). Runs no event loop; see event_loop.h for that.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace velmora::test
