#include "engine/rundown.h"

#include "store/atomic_file.h"

namespace velmora::Rundown {

ImportResult readFile(const std::string& path) {
    const std::optional<std::string> bytes = readWholeFile(path, largestImportFile).bytes;
    if (!bytes) {
        return {{}, unreadableMessage};
    }
    const std::optional<std::string> text = decodeFile(*bytes);
    if (!text) {
        return {{}, unreadableMessage};
    }
    std::vector<Segment> segments = parse(*text);
    if (segments.empty()) {
        return {{}, noLinesMessage};
    }
    std::string message = addedMessage(segments.size());
    return {std::move(segments), std::move(message)};
}

std::string exportBytes(const std::vector<Segment>& segments) {
    return "\xEF\xBB\xBF" + exportCSV(segments);
}

bool writeExport(const std::string& path, const std::vector<Segment>& segments) {
    // The export is a file the user saves for others: the umask decides who may read it.
    return writeAtomically(path, exportBytes(segments), FileAccess::userDefault);
}

} // namespace velmora::Rundown
