// The saved file as it might be found on disk after any damage: arbitrary bytes through the tolerant
// reading of the state and the look. Whatever reads, writes; what is written reads back equal and
// writes the same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/saved.h"

using velmora::Saved;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<Saved> saved = Saved::decode(bytes);
    if (!saved)
        return 0;
    require(saved->state.index == -1 || saved->state.hasLoadedLine());
    const std::optional<std::string> encoded = saved->encode();
    if (!encoded)
        return 0; // a number too large for a double read as infinity: not a file this program writes
    const std::optional<Saved> again = Saved::decode(*encoded);
    require(again.has_value());
    require(*again == *saved);
    require(again->encode() == encoded);
    return 0;
}
