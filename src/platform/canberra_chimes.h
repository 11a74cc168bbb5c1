#pragma once
// Plays the chimes as freedesktop sound-theme events through libcanberra. Everything that touches
// canberra (creating the context once, looking up the theme, reaching the sound server) runs on a
// worker thread of its own, so play() never waits; canberra itself then plays asynchronously. No sound
// theme, no audio device or any other failure plays nothing and reports nothing.

#include <memory>

#include "store/chime_player.h"

namespace velmora {

class CanberraChimes final : public ChimePlayer {
public:
    CanberraChimes();
    // Drops chimes not yet handed to canberra and stops the worker; sounds still playing are cut off.
    ~CanberraChimes() override;
    CanberraChimes(const CanberraChimes&) = delete;
    CanberraChimes& operator=(const CanberraChimes&) = delete;

    void play(ChimeSound sound) override;

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

// The sound-theme event id played for a chime.
const char* chimeEventId(ChimeSound sound);

std::unique_ptr<ChimePlayer> makeChimes();

} // namespace velmora
