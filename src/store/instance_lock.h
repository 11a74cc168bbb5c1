#pragma once
// One Velmora per user: a lock (flock) on "Velmora.lock" beside the state file, held for the life
// of the process, so that a second start never saves over the first one's file. The kernel drops
// the lock when the process ends however it ends, so a crash never leaves a stale lock behind.

#include <string>

namespace velmora {

class InstanceLock {
public:
    enum class Result {
        held,       // this process now holds the lock
        taken,      // another process holds it: Velmora is already running
        unavailable // the lock file cannot be made (a read-only folder): run without a lock
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock beside `stateFile`, without waiting.
    Result acquire(const std::string& stateFile);

private:
    int m_fd = -1;
};

// The lock file's location beside the state file.
std::string lockFileFor(const std::string& stateFile);

inline constexpr const char* alreadyRunningMessage = "Velmora is already running.";

} // namespace velmora
