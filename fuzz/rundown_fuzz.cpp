// Running orders as files an operator might import: arbitrary bytes through the encoding guess and
// the CSV reader. Every line read has a title and a length from one second to 100 hours, and the
// export of what was read reads back as the same lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/rundown.h"
#include "engine/time_of_day.h"

using namespace velmora;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool sameLines(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].title != b[i].title || a[i].seconds != b[i].seconds || a[i].speaker != b[i].speaker ||
            a[i].notes != b[i].notes || a[i].startAt != b[i].startAt)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> text = Rundown::decodeFile(bytes);
    if (!text)
        return 0;
    const std::vector<Segment> lines = Rundown::parse(*text);
    for (const Segment& line : lines) {
        require(!line.title.empty());
        require(line.seconds >= 1 && line.seconds <= 360000);
        require(line.startAt.empty() || readTimeOfDay(line.startAt));
        require(!line.actual);
    }
    const std::optional<std::string> exported = Rundown::decodeFile(Rundown::exportBytes(lines));
    require(exported.has_value());
    require(sameLines(Rundown::parse(*exported), lines));
    return 0;
}
