/*
 * Translates between OSC packets and the program's own types, in both directions. Incoming bytes
 * pass from readOscPacket to readInto, which walks bundles recursively and gives plain messages to
 * readMessage, so one packet can yield several commands in packet order. Outgoing status takes two
 * steps: oscStatus takes a snapshot of the timer state at one instant, and oscStatusPackets
 * encodes that snapshot, so the single-value messages and the combined one agree. Nothing is kept
 * between calls.
 */
#include "remote/osc_messages.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include <arpa/inet.h>

#include <lo/lo.h>

#include "engine/time_text.h"

namespace velmora {
namespace {

constexpr std::string_view commandPrefix = "/velmora/";
constexpr std::string_view bundleTag = "#bundle";
// Bundles inside bundles are read to this depth; deeper ones read as nothing.
constexpr int deepestBundle = 4;

// Lets a unique_ptr own a liblo message, so the early returns in readMessage free it too.
struct MessageFree {
    void operator()(lo_message message) const { lo_message_free(message); }
};
using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageFree>;

// Copies the bytes rather than casting the pointer, because a view into a packet promises no
// alignment. The bytes 00 00 00 14 give 20.
std::uint32_t bigEndian32(const char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return ntohl(value);
}

// One bad argument discards the whole message, so a command is never half filled. Where several
// numbers or several strings follow the code, the last of each kind wins: 5 and then 2.5 leave the
// value 2.5.
std::optional<OscCommand> readMessage(std::string_view packet) {
    // liblo reads from a writable buffer; the packet is copied once, which also aligns it.
    std::string bytes(packet);
    int result = 0;
    Message message(lo_message_deserialise(bytes.data(), bytes.size(), &result));
    if (!message || result != 0)
        return std::nullopt;
    // A well-formed message starts with its address, a string of its own length.
    const std::string_view path(bytes.c_str());
    if (!path.starts_with(commandPrefix))
        return std::nullopt;
    const Op op = opFromString(path.substr(commandPrefix.size()));
    if (op == Op::unknown)
        return std::nullopt;

    const char* types = lo_message_get_types(message.get());
    lo_arg** argv = lo_message_get_argv(message.get());
    const int count = lo_message_get_argc(message.get());
    // liblo returns the type tags without their leading comma, so types[0] belongs to the first
    // argument. The code must be a string there; a symbol is refused, although later arguments may
    // be symbols.
    if (!types || count < 1 || types[0] != LO_STRING)
        return std::nullopt;
    OscCommand read;
    read.command.op = op;
    // The argument's characters lie inside the message, so they are copied into the result before
    // the message is freed.
    read.code = &argv[0]->s;
    for (int i = 1; i < count; ++i) {
        std::optional<double> number;
        switch (types[i]) {
        case LO_INT32:
            number = argv[i]->i;
            break;
        case LO_INT64:
            number = double(argv[i]->h);
            break;
        case LO_FLOAT:
            number = argv[i]->f;
            break;
        case LO_DOUBLE:
            number = argv[i]->d;
            break;
        case LO_STRING:
        case LO_SYMBOL:
            read.command.text = std::string(&argv[i]->s);
            break;
        default:
            return std::nullopt; // an argument of a type no command takes
        }
        // NaN and infinity are refused here, so a value taken from a packet is finite.
        if (number) {
            if (!std::isfinite(*number))
                return std::nullopt;
            read.command.value = *number;
        }
    }
    return read;
}

// The outermost packet has depth 0, so bundles at depths 0 to 3 are opened and one at depth 4 is
// skipped, which bounds the recursion. Commands read before a malformed element stay in `out`.
void readInto(std::string_view packet, int depth, std::vector<OscCommand>& out) {
    if (packet.size() >= 16 && packet.substr(0, 8) == std::string_view("#bundle\0", 8)) {
        if (depth >= deepestBundle)
            return;
        // "#bundle", a time tag, then elements each preceded by its size; the time tag is not
        // honoured: a show-control desk wants the command now.
        std::size_t at = 16;
        while (at + 4 <= packet.size()) {
            const std::uint32_t size = bigEndian32(packet.data() + at);
            at += 4;
            // The size is compared with what remains, not added to `at` first, so a huge value
            // cannot overflow. In a 36-byte bundle the first element starts at 20 and may have at
            // most 16 bytes.
            if (size > packet.size() - at || size % 4 != 0)
                return;
            readInto(packet.substr(at, size), depth + 1, out);
            at += size;
        }
        return;
    }
    // Catches what begins like a bundle but is too short for the 16-byte header or lacks the zero
    // after the tag.
    if (packet.starts_with(bundleTag))
        return;
    if (auto read = readMessage(packet))
        out.push_back(std::move(*read));
}

// liblo writes into a buffer the caller provides, so the length for this path, padding included,
// is asked for first.
std::string serialised(lo_message message, const std::string& path) {
    std::size_t size = lo_message_length(message, path.c_str());
    std::string bytes(size, '\0');
    lo_message_serialise(message, path.c_str(), bytes.data(), &size);
    bytes.resize(size);
    return bytes;
}

} // namespace

// OSC pads everything to four bytes, so a packet of any other length is refused before parsing.
std::vector<OscCommand> readOscPacket(std::string_view packet) {
    std::vector<OscCommand> out;
    if (packet.empty() || packet.size() % 4 != 0)
        return out;
    readInto(packet, 0, out);
    return out;
}

OscStatus oscStatus(const TimerState& state, double now) {
    OscStatus status;
    status.time = state.text(now);
    switch (state.mode) {
    case TimerMode::down:
    case TimerMode::until: {
        // Whole seconds as the time text counts them: a part of a second left shows as a whole one.
        const double left = state.remaining(now);
        // With 4.2 seconds left this gives 5; 4.2 seconds past the end it gives -4, so an overrun
        // second counts only once it is complete.
        status.seconds =
            left > 0 ? double(TimeText::ceilSeconds(left)) : -double(TimeText::floorSeconds(-left));
        break;
    }
    case TimerMode::up:
        status.seconds = double(TimeText::floorSeconds(state.used(now)));
        break;
    case TimerMode::clock:
        status.seconds = 0;
        break;
    }
    status.phase = state.phase(now);
    status.running = state.running;
    status.blackout = state.blackout;
    status.message = state.message;
    const auto& lines = state.segments;
    // With no line loaded, the first line is reported as next. On the last line `next` stays
    // empty.
    if (state.hasLoadedLine()) {
        status.current = lines[std::size_t(state.index)].title;
        if (std::size_t(state.index) + 1 < lines.size())
            status.next = lines[std::size_t(state.index) + 1].title;
    } else if (!lines.empty()) {
        status.next = lines[0].title;
    }
    const double behind = state.overUnder(now);
    // Rounds toward zero on both sides of the plan: 3.7 seconds behind gives 3 and 3.7 ahead gives
    // -3, where a plain floor would give -4.
    status.behind =
        behind >= 0 ? double(TimeText::floorSeconds(behind)) : -double(TimeText::floorSeconds(-behind));
    status.schedule = state.scheduleText(now).value_or("");
    return status;
}

std::vector<std::string> oscStatusPackets(const OscStatus& status) {
    const std::string phase(toString(status.phase));
    const float seconds = float(status.seconds);
    const float behind = float(status.behind);
    std::vector<std::string> packets;
    auto one = [&](const char* name, auto add) {
        Message message(lo_message_new());
        add(message.get());
        packets.push_back(serialised(message.get(), std::string("/velmora/status/") + name));
    };
    one("time", [&](lo_message m) { lo_message_add_string(m, status.time.c_str()); });
    one("seconds", [&](lo_message m) { lo_message_add_float(m, seconds); });
    one("phase", [&](lo_message m) { lo_message_add_string(m, phase.c_str()); });
    one("running", [&](lo_message m) { lo_message_add_int32(m, status.running ? 1 : 0); });
    one("blackout", [&](lo_message m) { lo_message_add_int32(m, status.blackout ? 1 : 0); });
    one("message", [&](lo_message m) { lo_message_add_string(m, status.message.c_str()); });
    one("current", [&](lo_message m) { lo_message_add_string(m, status.current.c_str()); });
    one("next", [&](lo_message m) { lo_message_add_string(m, status.next.c_str()); });
    one("behind", [&](lo_message m) { lo_message_add_float(m, behind); });
    one("schedule", [&](lo_message m) { lo_message_add_string(m, status.schedule.c_str()); });

    // Arguments here are told apart by position alone, so their order and types are part of the
    // format: the same ten values in the same order as the messages above.
    Message all(lo_message_new());
    lo_message_add_string(all.get(), status.time.c_str());
    lo_message_add_float(all.get(), seconds);
    lo_message_add_string(all.get(), phase.c_str());
    lo_message_add_int32(all.get(), status.running ? 1 : 0);
    lo_message_add_int32(all.get(), status.blackout ? 1 : 0);
    lo_message_add_string(all.get(), status.message.c_str());
    lo_message_add_string(all.get(), status.current.c_str());
    lo_message_add_string(all.get(), status.next.c_str());
    lo_message_add_float(all.get(), behind);
    lo_message_add_string(all.get(), status.schedule.c_str());
    packets.push_back(serialised(all.get(), "/velmora/status"));
    return packets;
}

// The phase name is both the last part of the address and the argument, so a desk can match on
// either.
std::string oscCuePacket(Phase phase) {
    const std::string name(toString(phase));
    Message message(lo_message_new());
    lo_message_add_string(message.get(), name.c_str());
    return serialised(message.get(), "/velmora/cue/" + name);
}

} // namespace velmora
