#include "engine/rundown.h"

#include "engine/command.h"

namespace velmora::Rundown {

ImportResult importBytes(std::string_view bytes) {
    const std::optional<std::string> text = decodeFile(bytes);
    // Text never holds NUL. A file that does is a picture, a workbook or another binary file, whose
    // bytes would otherwise be read as stray lines wherever a comma and a digit happen to meet.
    if (!text || text->find('\0') != std::string::npos) {
        return {{}, unreadableMessage};
    }
    std::vector<Segment> segments = parse(*text);
    if (segments.empty()) {
        return {{}, noLinesMessage};
    }
    if (segments.size() > limits::longestRunningOrder) {
        return {{}, tooManyLinesMessage};
    }
    std::string message = addedMessage(segments.size());
    return {std::move(segments), std::move(message)};
}

std::string exportBytes(const std::vector<Segment>& segments) {
    return "\xEF\xBB\xBF" + exportCSV(segments);
}

} // namespace velmora::Rundown
