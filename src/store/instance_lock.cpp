#include "store/instance_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora {

std::string lockFileFor(const std::string& stateFile) {
    auto slash = stateFile.rfind('/');
    std::string folder = slash == std::string::npos ? "" : stateFile.substr(0, slash + 1);
    return folder + "Velmora.lock";
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock; the file stays, empty, for the next start
}

InstanceLock::Result InstanceLock::acquire(const std::string& stateFile) {
    if (m_fd >= 0)
        return Result::held;
    // Close-on-exec, so that programs started by Velmora never keep the lock alive.
    int fd = ::open(lockFileFor(stateFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::unavailable;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::taken : Result::unavailable;
    }
    m_fd = fd;
    return Result::held;
}

} // namespace velmora
