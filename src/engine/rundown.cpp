/*
 * Turns delimited text into running-order lines and writes such lines back as CSV. parseRows does
 * the reading in two passes over the code points: the first settles the separator from the first
 * record that is not blank, the second cuts out record after record and lets segmentOf decide
 * whether it makes a line. Lengths go through seconds(), where a bare number means minutes and
 * colons mean base 60. Rows that fail are collected by number, in the form addedMessage takes to
 * tell the operator about them.
 */
#include "engine/rundown.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include <unicode/uchar.h>

#include "engine/characters.h"
#include "engine/rundown_cells.h"
#include "engine/rundown_csv.h"
#include "engine/time_of_day.h"
#include "engine/time_text.h"
#include "engine/utf8.h"

namespace velmora::Rundown {

namespace {

// The Unicode space separators and the tab.
bool isWhitespace(char32_t c) {
    return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrLineBreak(char32_t c) {
    return isWhitespace(c) || Csv::isLineBreakCodePoint(c);
}

// Works inwards from both ends, one code point at a time. A byte that does not decode counts as
// content and stops the trimming. The result is a view into the given text, so that text must
// outlive it.
template <typename Predicate>
std::string_view trimmed(std::string_view text, Predicate trims) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8CodePoint point = decodeUtf8(text, begin);
        if (!point.valid() || !trims(point.value)) {
            break;
        }
        begin += point.length;
    }
    std::size_t end = text.size();
    // Stopping at begin keeps the two ends from crossing: a wholly blank text ends with both equal
    // and gives an empty view.
    while (end > begin) {
        const Utf8CodePoint point = decodeUtf8Before(text, end);
        if (!point.valid() || !trims(point.value)) {
            break;
        }
        end -= point.length;
    }
    return text.substr(begin, end - begin);
}

// Title, length, speaker, notes and planned start, at the indices 0 to 4 that segmentOf reads.
constexpr std::size_t usedColumns = 5;

// The fields of one record that a line can use (the first five) and how many there are in all.
struct RecordFields {
    std::vector<std::string> used;
    std::size_t count = 0;
};

RecordFields fieldsOf(const std::vector<std::string_view>& characters, std::size_t from, std::size_t end,
                      const std::optional<std::string_view>& separator, bool stopAtLineBreak,
                      std::size_t& stop) {
    RecordFields fields;
    const auto onField = [&](std::size_t index, std::string&& text) {
        if (index < usedColumns) {
            fields.used.push_back(std::move(text));
        }
        // Counted for fields past the fifth too, although their text is dropped.
        fields.count = index + 1;
    };
    stop = Csv::walk(characters, from, end, separator, stopAtLineBreak, usedColumns, onField,
                     Csv::ignoreSeparator);
    return fields;
}

// Folds a cell with line breaks into a one-line title: each piece is trimmed, blank pieces vanish
// and the rest are joined by one space. "Opening", an empty line and "  Talk" give "Opening Talk".
std::string titleOf(std::string_view field) {
    std::string title;
    std::size_t pieceStart = 0;
    const auto takePiece = [&](std::size_t pieceEnd) {
        const std::string_view piece = trimmed(field.substr(pieceStart, pieceEnd - pieceStart), isWhitespace);
        if (!piece.empty()) {
            if (!title.empty()) {
                title += ' ';
            }
            title += piece;
        }
    };
    for (std::size_t at = 0; at < field.size();) {
        const Utf8CodePoint point = decodeUtf8(field, at);
        // A byte that does not decode is stepped over as one, so the loop always advances, and it
        // stays in the title.
        const std::size_t length = point.valid() ? point.length : 1;
        if (point.valid() && Csv::isLineBreakCodePoint(point.value)) {
            takePiece(at);
            pieceStart = at + length;
        }
        at += length;
    }
    // The last piece has no line break after it to trigger this in the loop.
    takePiece(field.size());
    return title;
}

// A record may be shorter than five fields; a column it lacks reads as empty.
std::string trimmedField(const std::vector<std::string>& fields, std::size_t index) {
    return index < fields.size() ? std::string(trimmed(fields[index], isWhitespaceOrLineBreak))
                                 : std::string();
}

// Needs at least two fields, since the first two are read without a check; parseRows makes sure of
// that. Without a title or a usable length there is no line, while a bad planned start costs just
// that cell.
std::optional<Segment> segmentOf(const std::vector<std::string>& fields) {
    Segment segment;
    segment.title = titleOf(fields[0]);
    if (segment.title.empty()) {
        return std::nullopt;
    }
    const std::string_view lengthCell = trimmed(fields[1], isWhitespaceOrLineBreak);
    // A spreadsheet writes a length cell of 0:15:00 as the clock time "12:15:00 AM".
    std::optional<std::int64_t> length = spreadsheetLength(lengthCell);
    if (!length) {
        length = seconds(lengthCell);
    }
    // seconds() accepts 0, but a line must last at least one second, so "0:00" is turned down
    // here.
    if (!length || *length < 1) {
        return std::nullopt;
    }
    segment.seconds = *length;
    segment.speaker = trimmedField(fields, 2);
    segment.notes = trimmedField(fields, 3);
    segment.startAt = trimmedField(fields, 4);
    if (std::optional<std::string> clock = spreadsheetTimeOfDay(segment.startAt)) {
        segment.startAt = std::move(*clock); // "02:05:00 PM" is stored as "14:05"
    }
    // Checked after the spreadsheet form has been rewritten, because that rewritten text is what
    // gets stored.
    if (!readTimeOfDay(segment.startAt)) {
        segment.startAt.clear();
    }
    return segment;
}

// strtod in the C locale whatever the process locale is, so "7.5" never depends on the user's
// decimal separator.
std::optional<double> cNumber(std::string_view text) {
    // Created once and kept for the life of the process. If creation fails, every number is
    // refused rather than read by the user's locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (text.empty() || cLocale == static_cast<locale_t>(nullptr)) {
        return std::nullopt;
    }
    const unsigned char first = static_cast<unsigned char>(text.front());
    // strtod would silently skip leading white space, so it is refused beforehand.
    if (first == ' ' || (first >= '\t' && first <= '\r')) {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    // The whole text must be used up: "7.5x" fails. Forms such as "1e2", "inf" and "nan" do pass
    // here, and the range test in seconds() turns the last two away.
    if (end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

// An optional sign and ASCII digits only. Values are capped just above the largest piece
// accepted, so long runs of digits cannot overflow.
std::optional<std::int64_t> wholeNumber(std::string_view text, bool& negative) {
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        // The sign is reported apart from the value because the integer 0 cannot carry it, and
        // "-0" must be told from "0".
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Once at 1000000 the value stays there: another digit 9 makes 10000009, which is cut back
        // again. That is still above the 99999 the caller allows.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000);
    }
    return value;
}

} // namespace

std::optional<std::int64_t> seconds(std::string_view text) {
    text = trimmed(text, isWhitespace);
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<std::string_view> pieces;
    // The piece is stored before the test for the end, so "7:" gives "7" and an empty piece, which
    // wholeNumber then refuses.
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        pieces.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    constexpr std::int64_t longest = 360000;
    if (pieces.size() == 1) {
        const std::optional<double> minutes = cNumber(pieces[0]);
        // Written so that not-a-number fails too; a minus zero counts as negative.
        if (!minutes || !(*minutes >= 0 && *minutes <= 6000) || std::signbit(*minutes)) {
            return std::nullopt;
        }
        // Rounded to the nearest second: 7.5 becomes 450, and 0.01 is 0.6 seconds and becomes 1.
        // The upper bound of 6000 minutes equals the 360000 seconds allowed for the colon forms.
        return static_cast<std::int64_t>(std::round(*minutes * 60));
    }
    if (pieces.size() > 3) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    for (const std::string_view piece : pieces) {
        bool negative = false;
        const std::optional<std::int64_t> value = wholeNumber(piece, negative);
        // "-0:05" is a negative length, not five seconds.
        if (!value || negative || *value > 99999) {
            return std::nullopt;
        }
        // "1:02:03" runs through 1, 62 and 3723. Pieces are not held below 60, so "90:00" is a
        // valid 5400 seconds. Three pieces of at most 99999 stay far within 64 bits.
        total = total * 60 + *value;
    }
    if (total > longest) {
        return std::nullopt;
    }
    return total;
}

std::vector<Segment> parse(std::string_view text) {
    // With the largest possible limit the reading does not stop early, so overLimit needs no look.
    return parseRows(text, std::numeric_limits<std::size_t>::max()).segments;
}

Parsed parseRows(std::string_view text, std::size_t limit) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // The mark is not a space separator, so trimming would leave it stuck to the first title.
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        text.remove_prefix(byteOrderMark.size());
    }
    const std::vector<std::string_view> all = codePoints(text);
    const std::size_t count = all.size();

    // The separators met while finding a record are the ones `separator` would count in it.
    std::optional<std::string_view> fileSeparator;
    // Blank records are passed over, as they say nothing about the separator. If the whole text is
    // blank, fileSeparator stays empty.
    for (std::size_t at = 0; at < count;) {
        Csv::SeparatorCounts counts;
        const std::size_t stop = Csv::walk(all, at, count, std::nullopt, true, 0, Csv::ignoreField,
                                           [&](std::string_view character) { counts.add(character); });
        if (!trimmed(Csv::span(all, at, stop), isWhitespaceOrLineBreak).empty()) {
            fileSeparator = counts.mostFrequent();
            break;
        }
        // The walk stops on the line break without consuming it. At the end of the text stop
        // equals count, and the step past it ends the loop.
        at = stop + 1;
    }

    Parsed parsed;
    std::size_t row = 0;
    bool first = true; // the first record with anything in it may be a header
    for (std::size_t at = 0; at < count;) {
        // Blank records are counted too, so the numbers reported match the rows of the file.
        ++row;
        std::size_t stop = 0;
        RecordFields fields = fieldsOf(all, at, count, fileSeparator, true, stop);
        // A record that the file's separator does not divide gets a second reading with any of the
        // separators, so "Intro,5:00" is still found in a semicolon file. It is bounded by the
        // first reading's stop, which is left alone because the outer loop continues from it.
        if (fields.count < 2 && fileSeparator) {
            std::size_t recordStop = 0;
            fields = fieldsOf(all, at, stop, std::nullopt, false, recordStop);
        }
        std::optional<Segment> segment;
        if (fields.count >= 2)
            segment = segmentOf(fields.used);
        const bool empty = std::all_of(fields.used.begin(), fields.used.end(), [](const std::string& field) {
            return trimmed(field, isWhitespaceOrLineBreak).empty();
        });
        if (segment) {
            // A file with more lines than any running order holds is refused whole: no need to read on.
            if (parsed.segments.size() == limit) {
                parsed.overLimit = true;
                break;
            }
            // A first record that does make a line is kept like the others; being first merely
            // excuses a failure from the list of skipped rows.
            parsed.segments.push_back(std::move(*segment));
        } else if (!empty && !first) {
            parsed.skippedRows.push_back(row);
        }
        // Blank records leave the flag as it is, so a header below some empty rows is still
        // excused.
        if (!empty)
            first = false;
        at = stop + 1;
    }
    return parsed;
}

// The first five columns are in the order segmentOf reads them, so an exported file can be read in
// again; the last two are ignored then. The header row drops out because "Time" is not a length.
std::string exportCSV(const std::vector<Segment>& segments) {
    std::string out = "Title,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n";
    for (const Segment& segment : segments) {
        Csv::appendField(out, segment.title);
        out += ',';
        out += TimeText::split(std::max<std::int64_t>(segment.seconds, 0));
        out += ',';
        Csv::appendField(out, segment.speaker);
        out += ',';
        Csv::appendField(out, segment.notes);
        out += ',';
        // A planned start is normally "h:mm" and goes out as it is; anything that would break the
        // line apart is quoted like the other texts.
        Csv::appendField(out, segment.startAt);
        out += ',';
        if (segment.actual) {
            const double actual = *segment.actual;
            out += TimeText::split(TimeText::floorSeconds(std::max(actual, 0.0)));
            out += ',';
            // Taken from the times before rounding down, and the sign is written separately from
            // the size. With 300 planned and 298.4 taken the difference is -1.6, so a minus sign
            // goes before the size 1.6. An exact match gets a plus sign.
            const double difference = actual - static_cast<double>(segment.seconds);
            out += difference >= 0 ? '+' : '-';
            out += TimeText::split(TimeText::floorSeconds(std::fabs(difference)));
        } else {
            // With the comma already written this leaves two empty cells, so unfinished lines have
            // seven columns as well.
            out += ',';
        }
        out += "\r\n";
    }
    return out;
}

std::string addedMessage(std::size_t count, const std::vector<std::size_t>& skippedRows) {
    std::string message = "Added " + std::to_string(count) + (count == 1 ? " line." : " lines.");
    if (skippedRows.empty())
        return message;
    constexpr std::size_t named = 10;
    const std::size_t shown = std::min(named, skippedRows.size());
    message += skippedRows.size() == 1 ? " Row " : " Rows ";
    for (std::size_t i = 0; i < shown; ++i) {
        // " and " goes before the last number just when the list is complete: "4, 9 and 12". With
        // 13 skipped rows ten numbers are joined by commas, and the " and " is left for "3 more".
        if (i > 0)
            message += i + 1 == shown && skippedRows.size() <= named ? " and " : ", ";
        message += std::to_string(skippedRows[i]);
    }
    if (skippedRows.size() > named)
        message += " and " + std::to_string(skippedRows.size() - named) + " more";
    // The verb follows the full number of skipped rows, not the number shown.
    message += skippedRows.size() == 1 ? " was skipped." : " were skipped.";
    return message;
}

} // namespace velmora::Rundown
