#pragma once
// Whole-file replacement that survives a crash or power cut at any instant: the bytes go to a new
// temporary file in the same folder, which is synced, renamed over the old file, and then the folder
// is synced so the rename itself is durable. A reader sees either the old file or the new one.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Who may read a newly written file: only its owner (the program's own data), or whoever the
// user's umask allows (files the user saves for others, such as exports).
enum class FileAccess { ownerOnly, userDefault };

// True when the new contents are in place; otherwise errno says why.
bool writeAtomically(const std::string& path, std::string_view bytes,
                     FileAccess access = FileAccess::ownerOnly);

// Deletes the temporary files that writers killed part-way left beside `path`: regular files named
// ".velmora-" and six letters or digits, nothing else. Call it only while no write to that folder can
// be under way (at start, holding the instance lock); returns how many were removed.
int removeLeftoverTemporaries(const std::string& path);

// Reads a whole file of at most `limit` bytes. A file that is larger is never held in memory.
enum class ReadFailure { missing, tooLarge, unreadable };
struct ReadResult {
    std::optional<std::string> bytes;
    ReadFailure failure = ReadFailure::missing;
};
ReadResult readWholeFile(const std::string& path, std::size_t limit);

// Renames without ever replacing an existing file; false when the target exists or on error.
bool renameNoReplace(const std::string& from, const std::string& to);

} // namespace velmora
