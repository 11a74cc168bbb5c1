#pragma once
// Running orders as delimited text: reading lines from comma-, semicolon- or tab-separated files in
// several encodings, and writing them back as CSV with the times actually taken. Pure functions on
// UTF-8 text apart from the new line ids. Characters are user-perceived
// characters (extended grapheme clusters, so CR LF is one); reading never fails, it only finds fewer lines.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/timer_state.h"

namespace velmora::Rundown {

// A length typed by a person: "10" is ten minutes (a decimal number of minutes, at most 6000),
// "7:30" minutes and seconds, "1:02:03" hours, minutes and seconds. At most 360000 seconds; a
// leading minus sign gives none, even on zero. 0 is a valid reading.
std::optional<std::int64_t> seconds(std::string_view text);

// One record read by `scan`: its fields (quotes removed), the separators met outside quotes (views
// into the scanned text, in order) and the position of the character at which the walk stopped.
struct Scan {
    std::vector<std::string> fields;
    std::vector<std::string_view> separators;
    std::size_t stop = 0;
};

// Reads one record's fields from `characters`, starting at `from`. `separator` is the one character
// that ends a field, or none for any of comma, semicolon and tab. With `stopAtLineBreak` the walk stops,
// without consuming it, at the first line break outside quotes. There is always at least one field.
Scan scan(const std::vector<std::string_view>& characters, std::size_t from,
          std::optional<std::string_view> separator, bool stopAtLineBreak);

// The text split into code points, as the CSV walk reads it (a stray byte stands alone).
std::vector<std::string_view> codePoints(std::string_view text);

// The raw text of each record of `text` (views into it): a line break inside quotes does not end a
// record, an empty line is an empty record and a final line break adds none.
std::vector<std::string_view> records(std::string_view text, std::optional<std::string_view> separator);

// The separator of one line: the most frequent of tab, semicolon and comma outside quotes (ties go
// to tab, then semicolon), or none when the line has none of them.
std::optional<std::string_view> separator(std::string_view line);

// Every line of `text` that has a title and a length of at least one second, with new ids and no
// actual time. Header lines fall out because their time is no length.
std::vector<Segment> parse(std::string_view text);

// What `parse` finds, with the rows it left out: records counted from 1, not counting empty records
// nor a first record without a readable time (a header). Reading stops once more than `limit` lines
// are found (`overLimit`), as no running order could take them.
struct Parsed {
    std::vector<Segment> segments;
    std::vector<std::size_t> skippedRows;
    bool overLimit = false;
};
Parsed parseRows(std::string_view text, std::size_t limit);

// The running order as CSV: a header line, then one line per segment with its planned length, its
// planned start and, when it was finished, the time it took and how far over or under that was.
// Lines end with CR LF.
std::string exportCSV(const std::vector<Segment>& segments);

// Text decoded by its byte-order mark (UTF-8, UTF-16 big- or little-endian); none without a known mark
// or when the bytes after it do not decode.
std::optional<std::string> decodeWithBOM(std::string_view bytes);

// Text of a chosen file, trying in order: byte-order mark, UTF-8, a confident guess of the encoding,
// Windows-1252, Mac Roman. Any bytes are safe to pass.
std::optional<std::string> decodeFile(std::string_view bytes);

// The encoding `decodeFile` reads `bytes` with: "UTF-8", "UTF-16LE", "UTF-16BE" or the charset name
// the guess gives (such as "windows-1251" or "Shift_JIS"); none when no encoding reads them. With
// `truncated`, the bytes are the beginning of a longer file, cut anywhere.
std::optional<std::string> guessEncoding(std::string_view bytes, bool truncated = false);

// Text of `bytes` read as `encoding` (a name from `importEncodings` or `guessEncoding`; a byte-order
// mark of that encoding is left out), refusing bytes the encoding does not assign as `decodeFile`
// does; none for an unknown encoding. With `truncated`, the bytes are the beginning of a longer file
// and the text ends at their last whole line.
std::optional<std::string> decodeAs(std::string_view bytes, std::string_view encoding,
                                    bool truncated = false);

// The encodings an operator may choose for an import, the most usual first.
const std::vector<std::string>& importEncodings();

inline constexpr std::size_t largestImportFile = 16 * 1024 * 1024;
inline constexpr const char* unreadableMessage = "That file could not be read.";
inline constexpr const char* tooLargeMessage = "That file is too large to be a running order.";
inline constexpr const char* tooManyLinesMessage =
    "A running order holds at most 500 lines, and that file would make it longer.";
inline constexpr const char* noLinesMessage = "No lines with a title and a time were found in that file.";

// "Added 1 line." / "Added 12 lines.", then the rows left out: "Row 4 was skipped." / "Rows 4 and 9
// were skipped." / "Rows 1, 2, …, 10 and 3 more were skipped."
std::string addedMessage(std::size_t count, const std::vector<std::size_t>& skippedRows = {});

// The lines read from a file and the sentence for the operator. The segments are empty unless the
// message is `addedMessage` of their number and the skipped rows; the caller appends them to the
// running order.
struct ImportResult {
    std::vector<Segment> segments;
    std::string message;
    std::vector<std::size_t> skippedRows;
};

// Decodes (see `decodeFile`, or `decodeAs` with a chosen `encoding` when not empty) and parses a whole
// file's bytes: the lines with the sentence "Added N lines.", or no lines with `unreadableMessage`,
// `noLinesMessage` or, for more lines than a running order holds, `tooManyLinesMessage`.
ImportResult importBytes(std::string_view bytes, std::string_view encoding = {});

// The export file's bytes: the UTF-8 byte-order mark followed by `exportCSV`.
std::string exportBytes(const std::vector<Segment>& segments);

} // namespace velmora::Rundown
