#pragma once
// Writes files durably (see writeAtomically) on a thread of its own, so that waiting for the disk
// never holds up the caller: a slow disk or memory card must not freeze the operator's screen or
// the tick. Writes to one path happen in the order they were asked for; a write that has not begun
// yet when a newer one for the same path arrives is superseded by it, because only the newest
// contents matter. flush() waits until everything asked for is on disk; destruction flushes.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "store/atomic_file.h"

namespace velmora {

class FileWriter {
public:
    FileWriter();
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Queues the contents for `path`; the bytes are shared, not copied.
    void write(std::string path, std::shared_ptr<const std::string> bytes,
               FileAccess access = FileAccess::ownerOnly);
    // Queues the removal of `path`, in order with the writes.
    void remove(std::string path);
    // Returns once every queued write and removal has been carried out.
    void flush();

private:
    struct Job {
        std::string path;
        std::shared_ptr<const std::string> bytes; // null: remove the file
        FileAccess access = FileAccess::ownerOnly;
    };
    void run();
    void enqueue(Job job);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace velmora
