#include "store/rundown.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Rundown {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now so that a failed close (a delayed write error) can be seen.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// At most `limit` bytes; none when the file is larger, so a huge file or an endless device is
// never held in memory.
std::optional<std::string> readBytes(const std::string& path, std::size_t limit) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    std::string bytes;
    if (S_ISREG(info.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

ImportResult readFile(const std::string& path) {
    const std::optional<std::string> bytes = readBytes(path, largestImportFile);
    if (!bytes) {
        return {{}, unreadableMessage};
    }
    const std::optional<std::string> text = decodeFile(*bytes);
    if (!text) {
        return {{}, unreadableMessage};
    }
    std::vector<Segment> segments = parse(*text);
    if (segments.empty()) {
        return {{}, noLinesMessage};
    }
    std::string message = addedMessage(segments.size());
    return {std::move(segments), std::move(message)};
}

std::string exportBytes(const std::vector<Segment>& segments) {
    return "\xEF\xBB\xBF" + exportCSV(segments);
}

bool writeExport(const std::string& path, const std::vector<Segment>& segments) {
    if (path.empty() || path.back() == '/') {
        return false;
    }
    const std::string bytes = exportBytes(segments);

    // The new text goes to a temporary file beside the target and is renamed over it only once it
    // is complete on disk, so the folder never holds half an export. Created with mode 0666 so the
    // user's umask decides the permissions, as for any file the user saves. Its own short name keeps
    // it within the file system's name limit however long the chosen name is.
    const std::string folder = folderOf(path);
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder + "/.export-" + std::to_string(random()) + std::to_string(random()) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    FileDescriptor file(fd);
    if (!file.valid()) {
        return false;
    }
    const bool written = writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    if (!file.close() || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself durable; the export is complete either way.
    FileDescriptor folderDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderDescriptor.valid()) {
        ::fsync(folderDescriptor.get());
    }
    return true;
}

} // namespace velmora::Rundown
