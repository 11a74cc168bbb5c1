#pragma once
// The OSC forms of commands and of the timer's status. A command is the address "/velmora/<op>"
// for every operation of the remote API, whose first argument is the control code (a string);
// further numeric arguments (i, h, f, d) give the command's value and string arguments its text.
// A packet that is not a well-formed message of that shape, or a bundle of them, reads as nothing.
// The status goes out under "/velmora/status" so that a desk that echoes it back sends no command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command.h"
#include "engine/timer_state.h"

namespace velmora {

// One command read from a packet, with the code it presented.
struct OscCommand {
    Command command;
    std::string code;

    friend bool operator==(const OscCommand&, const OscCommand&) = default;
};

// The commands in one UDP packet: one message, or the messages of a bundle (nested bundles too),
// in order. Messages that cannot be read, and addresses that name no operation, are left out.
std::vector<OscCommand> readOscPacket(std::string_view packet);

// What a desk shows of the timer, taken at one instant.
struct OscStatus {
    std::string time;   // the big time text, as the display shows it
    double seconds = 0; // whole seconds remaining (counting down) or elapsed (counting up); 0 for the clock
    Phase phase = Phase::normal;
    bool running = false;
    bool blackout = false;
    std::string message;
    std::string current;  // the loaded line's title; empty when none
    std::string next;     // the following line's title; empty when none
    double behind = 0;    // whole seconds behind plan, negative when ahead
    std::string schedule; // the same as the display's schedule text; empty when none

    friend bool operator==(const OscStatus&, const OscStatus&) = default;
};

OscStatus oscStatus(const TimerState& state, double now);

// The status as OSC messages, each ready to send: one per value under /velmora/status/<name>, then
// all of them in one message at /velmora/status.
std::vector<std::string> oscStatusPackets(const OscStatus& status);
// The one message sent when the phase changes: /velmora/cue/<phase> with the phase's name.
std::string oscCuePacket(Phase phase);

} // namespace velmora
