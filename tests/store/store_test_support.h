#pragma once
// A Store in a temporary folder with a clock moved by hand and recorders for keep-awake and chimes.

#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "store/saved.h"
#include "store/store.h"

namespace velmora::test {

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

constexpr double start = 1'750'000'000;

class Harness {
public:
    Harness()
        : settings(dir.filePath("Velmora.conf"), QSettings::IniFormat) {}

    std::string file() const { return dir.filePath("Velmora.json").toStdString(); }

    Store& open(bool withFile = true) {
        store.reset();
        Store::Services services;
        services.clock = [this] { return time; };
        services.keepAwake = std::make_unique<RecordingKeepAwake>(recorded);
        services.chimes = std::make_unique<RecordingChimes>(recorded);
        services.tickAutomatically = false;
        store = std::make_unique<Store>(withFile ? std::optional<std::string>(file()) : std::nullopt,
                                        settings, false, time, std::move(services));
        return *store;
    }

    // Lets queued work (the chimes) run.
    void settle() { QCoreApplication::processEvents(); }

    void writeFile(const std::string& bytes) const {
        QFile f(QString::fromStdString(file()));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes.data(), qsizetype(bytes.size()));
    }

    void save(const TimerState& state, const Look& look = {}) const {
        writeFile(*Saved{state, look}.encode());
    }

    QTemporaryDir dir;
    QSettings settings;
    double time = start;
    Recorded recorded;
    std::unique_ptr<Store> store;
};

} // namespace velmora::test
