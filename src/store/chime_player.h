#pragma once
// Plays the short sounds at the warning point, the last-call point (warning sound) and at zero
// (final sound). A missing sound or audio device plays nothing and reports nothing.

namespace velmora {

enum class ChimeSound { warning, final };

class ChimePlayer {
public:
    virtual ~ChimePlayer() = default;
    virtual void play(ChimeSound sound) = 0;
};

class NoChimes final : public ChimePlayer {
public:
    void play(ChimeSound) override {}
};

} // namespace velmora
