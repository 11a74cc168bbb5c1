/*
 * Works off a queue of file jobs, one at a time, on a thread started by the constructor. write()
 * and remove() both go through enqueue(), which changes the queue under m_lock and wakes run().
 * run() takes the front job, does the disk work with the lock released, and signals m_idle once
 * the queue is empty, which is what flush() waits for.
 */
#include "store/file_writer.h"

#include <cerrno>

#include <unistd.h>

namespace velmora {

FileWriter::FileWriter(WriteFunction write)
    : m_writeFile(write
                      ? std::move(write)
                      : WriteFunction([](const std::string& path, std::string_view bytes, FileAccess access) {
                            return writeAtomically(path, bytes, access);
                        }))
    , m_thread([this] { run(); }) {}

FileWriter::~FileWriter() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join(); // the queue is worked off before the thread ends
}

void FileWriter::write(std::string path, std::shared_ptr<const std::string> bytes, FileAccess access,
                       Done done) {
    // Null bytes in a Job mean removal, so a null pointer given here becomes an empty string and
    // writes an empty file.
    enqueue(Job{std::move(path), bytes ? std::move(bytes) : std::make_shared<const std::string>(), access,
                std::move(done)});
}

void FileWriter::remove(std::string path) {
    enqueue(Job{std::move(path), nullptr, FileAccess::ownerOnly, {}});
}

void FileWriter::enqueue(Job job) {
    {
        std::lock_guard guard(m_lock);
        // A queued job for the same path that has not begun is superseded; its place in the order
        // is taken by the newer one, so nothing older is ever written after something newer.
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            // With A1, B1 queued, a new A2 leaves B1, A2. A job already begun has left the queue
            // and runs to its end first.
            if (it->path == job.path)
                it = m_jobs.erase(it);
            else
                ++it;
        }
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void FileWriter::flush() {
    std::unique_lock guard(m_lock);
    // m_busy covers the job already taken off the queue. It is still set while a Done runs, so a
    // Done must not call flush().
    m_idle.wait(guard, [this] { return m_jobs.empty() && !m_busy; });
}

void FileWriter::run() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            if (m_stopping)
                return;
            continue;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        guard.unlock();
        if (job.bytes) {
            const bool ok = m_writeFile(job.path, *job.bytes, job.access);
            // Read before the callback runs, since later calls may change errno.
            const int error = ok ? 0 : errno;
            if (job.done)
                job.done(ok, error);
        } else {
            ::unlink(job.path.c_str());
        }
        guard.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

} // namespace velmora
