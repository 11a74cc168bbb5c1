#include "engine/rundown.h"

#include "engine/command.h"

namespace velmora::Rundown {

ImportResult importBytes(std::string_view bytes, std::string_view encoding) {
    const std::optional<std::string> text = encoding.empty() ? decodeFile(bytes) : decodeAs(bytes, encoding);
    // Text never holds NUL. A file that does is a picture, a workbook or another binary file, whose
    // bytes would otherwise be read as stray lines wherever a comma and a digit happen to meet.
    if (!text || text->find('\0') != std::string::npos) {
        return {{}, unreadableMessage, {}};
    }
    Parsed parsed = parseRows(*text, limits::longestRunningOrder);
    if (parsed.overLimit) {
        return {{}, tooManyLinesMessage, {}};
    }
    if (parsed.segments.empty()) {
        return {{}, noLinesMessage, {}};
    }
    std::string message = addedMessage(parsed.segments.size(), parsed.skippedRows);
    return {std::move(parsed.segments), std::move(message), std::move(parsed.skippedRows)};
}

std::string exportBytes(const std::vector<Segment>& segments) {
    return "\xEF\xBB\xBF" + exportCSV(segments);
}

} // namespace velmora::Rundown
