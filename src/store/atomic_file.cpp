#include "store/atomic_file.h"

#include <cerrno>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now so that a delayed write error reported by close() is seen.
    bool close() {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Creates a new temporary file beside the target, named ".velmora-" and six random letters or
// digits. The kernel applies the umask to `mode` itself, so nothing here changes the process-wide
// mask (which other threads read while creating their own files).
constexpr std::string_view temporaryPrefix = ".velmora-";
constexpr std::size_t temporaryLetters = 6;

bool isTemporaryName(std::string_view name) {
    if (name.size() != temporaryPrefix.size() + temporaryLetters ||
        name.substr(0, temporaryPrefix.size()) != temporaryPrefix)
        return false;
    for (char c : name.substr(temporaryPrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

int createTemporary(const std::string& folder, mode_t mode, std::string& name) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/" + std::string(temporaryPrefix);
        for (std::size_t i = 0; i < temporaryLetters; ++i)
            name += letters[pick(random)];
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool writeAtomically(const std::string& path, std::string_view bytes, FileAccess access) {
    if (path.empty() || path.back() == '/')
        return false;
    // A short name of its own keeps the temporary file within the name limit however long the
    // target's name is; the leading dot keeps it out of sight in file choosers.
    const std::string folder = folderOf(path);
    std::string temporary;
    Descriptor file(createTemporary(folder, access == FileAccess::ownerOnly ? 0600 : 0666, temporary));
    if (!file.valid())
        return false;
    bool ok = writeAll(file.get(), bytes) && ::fdatasync(file.get()) == 0;
    ok = file.close() && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = errno; // what went wrong, for the caller, not what the clean-up did
        ::unlink(temporary.c_str());
        errno = reason;
        return false;
    }
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
    return true;
}

int removeLeftoverTemporaries(const std::string& path) {
    if (path.empty() || path.back() == '/')
        return 0;
    const std::string folder = folderOf(path);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        // Never follows a link and never touches a folder or anything else that only looks alike.
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        if (::unlinkat(::dirfd(listing), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

ReadResult readWholeFile(const std::string& path, std::size_t limit) {
    ReadResult result;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        result.failure = errno == ENOENT ? ReadFailure::missing : ReadFailure::unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        result.failure = ReadFailure::unreadable;
        return result;
    }
    if (S_ISREG(info.st_mode) && std::uint64_t(info.st_size) > limit) {
        result.failure = ReadFailure::tooLarge;
        return result;
    }
    std::string bytes;
    if (S_ISREG(info.st_mode))
        bytes.reserve(std::size_t(info.st_size));
    // Reading on to the end (not just the size seen) also copes with files that grow or with
    // devices, and stops as soon as the limit is passed.
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.failure = ReadFailure::unreadable;
            return result;
        }
        if (got == 0)
            break;
        if (bytes.size() + std::size_t(got) > limit) {
            result.failure = ReadFailure::tooLarge;
            return result;
        }
        bytes.append(buffer, std::size_t(got));
    }
    result.bytes = std::move(bytes);
    return result;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails when the target exists, like the flag would.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace velmora
