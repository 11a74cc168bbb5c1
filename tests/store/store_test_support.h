#pragma once
// A Store in a temporary home folder with a clock moved by hand and recorders for keep-awake and
// chimes.

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include "store/atomic_file.h"
#include "store/saved.h"
#include "store/store.h"
#include "support/event_loop.h"
#include "support/qt_printing.h"
#include "support/temporary_home.h"

namespace velmora::test {

// Chooses a logo as the operator does (through `choose`) and waits, at most 30 s, for the outcome:
// whether the picture became the logo; none when no outcome came.
inline std::optional<bool> logoOutcome(Store& store, const std::function<void()>& choose) {
    std::optional<bool> outcome;
    QEventLoop loop;
    QObject::connect(&store, &Store::logoSettled, &loop, [&](bool used) {
        outcome = used;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    choose();
    if (!outcome)
        loop.exec();
    return outcome;
}

inline bool chooseLogo(Store& store, const QByteArray& picture) {
    return logoOutcome(store, [&] { store.setLogo(picture); }).value_or(false);
}

inline bool chooseLogoFile(Store& store, const QString& path) {
    return logoOutcome(store, [&] { store.setLogoFromFile(path); }).value_or(false);
}

struct Recorded {
    int begins = 0;
    int ends = 0;
    std::vector<ChimeSound> sounds;
    int held() const { return begins - ends; }
};

class RecordingKeepAwake final : public KeepAwake {
public:
    explicit RecordingKeepAwake(Recorded& r)
        : m_r(r) {}
    void begin(const std::string&) override { ++m_r.begins; }
    void end() override { ++m_r.ends; }

private:
    Recorded& m_r;
};

class RecordingChimes final : public ChimePlayer {
public:
    explicit RecordingChimes(Recorded& r)
        : m_r(r) {}
    void play(ChimeSound sound) override { m_r.sounds.push_back(sound); }

private:
    Recorded& m_r;
};

// Writes the Store asks for, made to wait or to fail on purpose: tests run as root, where file
// modes stop nothing.
class ControlledWrites {
public:
    FileWriter::WriteFunction function() {
        return [this](const std::string& path, std::string_view bytes, FileAccess access) {
            std::unique_lock guard(m_lock);
            m_changed.wait(guard, [this] { return m_open; });
            ++m_attempts;
            if (m_failWith != 0) {
                errno = m_failWith;
                return false;
            }
            guard.unlock();
            return writeAtomically(path, bytes, access);
        };
    }
    // Writes wait while held.
    void hold() {
        set([this] { m_open = false; });
    }
    void release() {
        set([this] { m_open = true; });
    }
    // Every write fails with this errno from now on; 0 lets them succeed again.
    void failWith(int error) {
        set([&] { m_failWith = error; });
    }
    int attempts() {
        std::lock_guard guard(m_lock);
        return m_attempts;
    }

private:
    template <typename Change>
    void set(Change change) {
        {
            std::lock_guard guard(m_lock);
            change();
        }
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_failWith = 0;
    int m_attempts = 0;
};

constexpr double start = 1'750'000'000;

class Harness {
public:
    Harness()
        : settings(dir.filePath(QStringLiteral("Velmora.conf")), QSettings::IniFormat) {}

    std::string file() const { return dir.filePath(QStringLiteral("Velmora.json")).toStdString(); }

    Store& open(bool withFile = true) {
        store.reset();
        Store::Services services;
        services.clock = [this] { return time; };
        services.keepAwake = std::make_unique<RecordingKeepAwake>(recorded);
        services.chimes = std::make_unique<RecordingChimes>(recorded);
        services.tickAutomatically = false;
        services.writeFile = writes.function();
        store = std::make_unique<Store>(withFile ? std::optional<std::string>(file()) : std::nullopt,
                                        settings, false, time, std::move(services));
        return *store;
    }

    // Lets queued work (the chimes) run.
    void settle() { QCoreApplication::processEvents(); }

    // Imports a file the way the operator does and returns the sentence once it is said.
    QString importFile(const QString& path) {
        std::optional<QString> said;
        store->importFile(path, [&said](bool, const QString& message) { said = message; });
        pumpUntil([&] { return said.has_value(); });
        return said.value_or(QStringLiteral("(no answer)"));
    }

    void writeFile(const std::string& bytes) const {
        QFile f(QString::fromStdString(file()));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes.data(), qsizetype(bytes.size()));
    }

    void save(const TimerState& state, const Look& look = {}) const {
        writeFile(*Saved{state, look}.encode());
    }

    TemporaryHome dir; // the Store's files lie in it
    QSettings settings;
    double time = start;
    Recorded recorded;
    ControlledWrites writes;
    std::unique_ptr<Store> store;
};

} // namespace velmora::test
