#include "platform/canberra_chimes.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include <canberra.h>

namespace velmora {
namespace {

// Chimes come seconds apart; a longer queue only means canberra is stuck, and late chimes mislead.
constexpr std::size_t maxWaiting = 4;

const char* chimeDescription(ChimeSound sound) {
    return sound == ChimeSound::final ? "Timer reached zero" : "Timer warning";
}

} // namespace

const char* chimeEventId(ChimeSound sound) {
    return sound == ChimeSound::final ? "alarm-clock-elapsed" : "dialog-warning";
}

// Reaching the sound server or opening a device can take long or hang, so it happens here and never
// on the thread that asked for the chime.
class CanberraChimes::Worker {
public:
    Worker()
        : m_thread([this] { run(); }) {}

    ~Worker() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void play(ChimeSound sound) {
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.size() >= maxWaiting)
                return;
            m_waiting.push_back(sound);
        }
        m_wake.notify_one();
    }

private:
    void run() {
        ca_context* context = nullptr;
        bool tried = false;
        for (;;) {
            ChimeSound sound;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
                if (m_stopping)
                    break;
                sound = m_waiting.front();
                m_waiting.pop_front();
            }
            if (!tried) {
                tried = true;
                if (ca_context_create(&context) == CA_SUCCESS)
                    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Velmora", nullptr);
                else
                    context = nullptr;
            }
            // Each play opens the device until that works, so a sound server started later is used.
            if (context != nullptr)
                ca_context_play(context, 0, CA_PROP_EVENT_ID, chimeEventId(sound), CA_PROP_EVENT_DESCRIPTION,
                                chimeDescription(sound), nullptr);
        }
        if (context != nullptr)
            ca_context_destroy(context);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<ChimeSound> m_waiting;
    bool m_stopping = false;
    std::thread m_thread; // last, so that it starts once everything it uses exists
};

CanberraChimes::CanberraChimes() = default;

CanberraChimes::~CanberraChimes() = default;

void CanberraChimes::play(ChimeSound sound) {
    if (!m_worker)
        m_worker = std::make_unique<Worker>();
    m_worker->play(sound);
}

std::unique_ptr<ChimePlayer> makeChimes() {
    return std::make_unique<CanberraChimes>();
}

} // namespace velmora
