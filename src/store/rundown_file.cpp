#include "store/rundown_file.h"

#include "store/atomic_file.h"

namespace velmora::Rundown {

ImportResult readFile(const std::string& path, const std::string& encoding) {
    const ReadResult read = readWholeFile(path, largestImportFile);
    if (!read.bytes) {
        return {{}, read.failure == ReadFailure::tooLarge ? tooLargeMessage : unreadableMessage, {}};
    }
    return importBytes(*read.bytes, encoding);
}

bool writeExport(const std::string& path, const std::vector<Segment>& segments) {
    // The export is a file the user saves for others: the umask decides who may read it.
    return writeAtomically(path, exportBytes(segments), FileAccess::userDefault);
}

} // namespace velmora::Rundown
