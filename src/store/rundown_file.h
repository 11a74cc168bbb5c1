#pragma once
// Running-order files on disk: reading a file the operator chose and writing the export.

#include <string>
#include <vector>

#include "engine/rundown.h"

namespace velmora::Rundown {

// Reads, decodes (with `encoding` when not empty, see `importBytes`) and parses the file at `path`.
// Files larger than `largestImportFile` are refused unread, and so are files with more lines than a
// running order holds.
ImportResult readFile(const std::string& path, const std::string& encoding = {});

// Writes `exportBytes` to `path` as one regular file, replacing it whole: a failed write leaves the
// old file (or none) and no partial one. False when it could not be written.
bool writeExport(const std::string& path, const std::vector<Segment>& segments);

} // namespace velmora::Rundown
