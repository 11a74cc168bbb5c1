#pragma once
// Writes files durably (see writeAtomically) on a thread of its own, so that waiting for the disk
// never holds up the caller: a slow disk or memory card must not freeze the operator's screen or
// the tick. Writes to one path happen in the order they were asked for; a write that has not begun
// yet when a newer one for the same path arrives is superseded by it, because only the newest
// contents matter. A write may name what to do once its attempt has ended (on the writer's thread,
// with the outcome); a superseded write never reaches that point. flush() waits until everything
// asked for is on disk; destruction flushes.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "store/atomic_file.h"

namespace velmora {

class FileWriter {
public:
    // Replaces a file whole; false with errno set when it could not.
    using WriteFunction = std::function<bool(const std::string& path, std::string_view bytes, FileAccess)>;
    // Told whether the write succeeded and, when it did not, the errno that says why.
    using Done = std::function<void(bool ok, int error)>;

    // `write` is writeAtomically unless another is given (tests make writes fail with it).
    explicit FileWriter(WriteFunction write = {});
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Queues the contents for `path`; the bytes are shared, not copied.
    void write(std::string path, std::shared_ptr<const std::string> bytes,
               FileAccess access = FileAccess::ownerOnly, Done done = {});
    // Queues the removal of `path`, in order with the writes.
    void remove(std::string path);
    // Returns once every queued write and removal has been carried out.
    void flush();

private:
    struct Job {
        std::string path;
        std::shared_ptr<const std::string> bytes; // null: remove the file
        FileAccess access = FileAccess::ownerOnly;
        Done done;
    };
    void run();
    void enqueue(Job job);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    WriteFunction m_writeFile;
    std::thread m_thread;
};

} // namespace velmora
