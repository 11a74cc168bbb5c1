#pragma once
// Keeps the machine and its displays from idle sleep while a timer runs. The store holds at most
// one inhibition at a time: begin() when a timer starts, end() when it stops. Backends that cannot
// inhibit anything (no session bus, no service) simply do nothing.

#include <string>

namespace velmora {

class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    // Takes an inhibition with a human-readable reason; a second begin() without end() is not made.
    virtual void begin(const std::string& reason) = 0;
    // Releases the inhibition taken by begin(), if any.
    virtual void end() = 0;
};

// Does nothing; used where no platform facility exists and in tests that do not care.
class NoKeepAwake final : public KeepAwake {
public:
    void begin(const std::string&) override {}
    void end() override {}
};

} // namespace velmora
