// Lengths typed by a person. Whatever is typed, a reading is a whole number of seconds from 0 to 100
// hours, and the length's own text form reads back as the same length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/rundown.h"
#include "engine/time_text.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> seconds = velmora::Rundown::seconds(text);
    if (!seconds)
        return 0;
    require(*seconds >= 0 && *seconds <= 360000);
    require(velmora::Rundown::seconds(velmora::TimeText::split(*seconds)) == seconds);
    return 0;
}
