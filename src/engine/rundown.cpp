#include "engine/rundown.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include <unicode/uchar.h>

#include "engine/characters.h"
#include "engine/rundown_cells.h"
#include "engine/time_of_day.h"
#include "engine/time_text.h"

namespace velmora::Rundown {

namespace {

constexpr std::string_view quote = "\"";
constexpr std::string_view tab = "\t";
constexpr std::string_view semicolon = ";";
constexpr std::string_view comma = ",";

struct CodePoint {
    char32_t value = 0;
    std::size_t length = 1;
    bool valid = false;
};

// Strict UTF-8: an invalid byte is reported as one invalid code point, so nothing ever reads past
// the text or treats a damaged sequence as whitespace.
CodePoint decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    if (text.size() - at < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return {};
        }
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length, true};
}

// The code point that ends at `end` (exclusive), or an invalid one when the bytes there do not
// end a well-formed sequence.
CodePoint decodeBefore(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    const CodePoint point = decodeAt(text, start);
    if (!point.valid || start + point.length != end) {
        return {};
    }
    return point;
}

bool isLineBreakCodePoint(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The Unicode space separators and the tab.
bool isWhitespace(char32_t c) {
    return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrLineBreak(char32_t c) {
    return isWhitespace(c) || isLineBreakCodePoint(c);
}

template <typename Predicate>
std::string_view trimmed(std::string_view text, Predicate trims) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint point = decodeAt(text, begin);
        if (!point.valid || !trims(point.value)) {
            break;
        }
        begin += point.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const CodePoint point = decodeBefore(text, end);
        if (!point.valid || !trims(point.value)) {
            break;
        }
        end -= point.length;
    }
    return text.substr(begin, end - begin);
}

bool isLineBreak(std::string_view character) {
    if (character.empty()) {
        return false;
    }
    const CodePoint first = decodeAt(character, 0);
    return first.valid && isLineBreakCodePoint(first.value);
}

bool containsLineBreak(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint point = decodeAt(text, at);
        if (point.valid && isLineBreakCodePoint(point.value)) {
            return true;
        }
        at += point.length;
    }
    return false;
}

bool isSeparator(std::string_view character, const std::optional<std::string_view>& separator) {
    if (separator) {
        return character == *separator;
    }
    return character == comma || character == semicolon || character == tab;
}

// The one walk behind `scan`, `records`, `separator` and `parse`, over characters [from, end). A
// record found by a line-break stop reads the same whether it is walked in place or cut out first,
// so the whole text is split into characters only once. Only the first `keptFields` fields are
// collected as text: callers that need fewer do not pay for a line of a million separators.
// Returns the position at which the walk stopped.
template <typename OnField, typename OnSeparator>
std::size_t walk(const std::vector<std::string_view>& characters, std::size_t from, std::size_t end,
                 const std::optional<std::string_view>& separator, bool stopAtLineBreak,
                 std::size_t keptFields, OnField onField, OnSeparator onSeparator) {
    std::string field;
    std::size_t fieldIndex = 0;
    bool quoted = false;
    bool hasContent = false;
    const auto add = [&](std::string_view text) {
        if (fieldIndex < keptFields) {
            field += text;
        }
    };
    std::size_t at = std::min(from, end);
    for (; at < end; ++at) {
        const std::string_view character = characters[at];
        if (quoted) {
            if (character == quote) {
                if (at + 1 < end && characters[at + 1] == quote) {
                    add(quote);
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                add(character);
            }
            continue;
        }
        if (character == quote && !hasContent) {
            field.clear();
            quoted = true;
            hasContent = true;
            continue;
        }
        if (isSeparator(character, separator)) {
            onField(fieldIndex, std::move(field));
            field.clear();
            ++fieldIndex;
            onSeparator(character);
            hasContent = false;
            continue;
        }
        if (stopAtLineBreak && isLineBreak(character)) {
            break;
        }
        add(character);
        if (character != " ") {
            hasContent = true;
        }
    }
    onField(fieldIndex, std::move(field));
    return at;
}

constexpr std::size_t allFields = static_cast<std::size_t>(-1);
constexpr auto ignoreField = [](std::size_t, std::string&&) {};
constexpr auto ignoreSeparator = [](std::string_view) {};

struct SeparatorCounts {
    std::array<std::size_t, 3> counts{}; // tab, semicolon, comma

    void add(std::string_view character) {
        if (character == tab) {
            ++counts[0];
        } else if (character == semicolon) {
            ++counts[1];
        } else if (character == comma) {
            ++counts[2];
        }
    }

    // The most frequent; on a tie tab beats semicolon, which beats comma.
    std::optional<std::string_view> mostFrequent() const {
        const std::array<std::string_view, 3> candidates{tab, semicolon, comma};
        const std::size_t largest = *std::max_element(counts.begin(), counts.end());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (counts[i] > 0 && counts[i] == largest) {
                return candidates[i];
            }
        }
        return std::nullopt;
    }
};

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
        fields.count = index + 1;
    };
    stop = walk(characters, from, end, separator, stopAtLineBreak, usedColumns, onField, ignoreSeparator);
    return fields;
}

// The bytes of characters [from, to) as one view into the text they were split from.
std::string_view span(const std::vector<std::string_view>& characters, std::size_t from, std::size_t to) {
    if (from >= to) {
        return from < characters.size() ? characters[from].substr(0, 0) : std::string_view{};
    }
    const char* begin = characters[from].data();
    const char* end = characters[to - 1].data() + characters[to - 1].size();
    return {begin, static_cast<std::size_t>(end - begin)};
}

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
        const CodePoint point = decodeAt(field, at);
        if (point.valid && isLineBreakCodePoint(point.value)) {
            takePiece(at);
            pieceStart = at + point.length;
        }
        at += point.length;
    }
    takePiece(field.size());
    return title;
}

std::string trimmedField(const std::vector<std::string>& fields, std::size_t index) {
    return index < fields.size() ? std::string(trimmed(fields[index], isWhitespaceOrLineBreak))
                                 : std::string();
}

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
    if (!readTimeOfDay(segment.startAt)) {
        segment.startAt.clear();
    }
    return segment;
}

// strtod in the C locale whatever the process locale is, so "7.5" never depends on the user's
// decimal separator.
std::optional<double> cNumber(std::string_view text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (text.empty() || cLocale == static_cast<locale_t>(nullptr)) {
        return std::nullopt;
    }
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (first == ' ' || (first >= '\t' && first <= '\r')) {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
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
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000);
    }
    return value;
}

void appendQuoted(std::string& out, std::string_view text) {
    // Every line break is quoted, not only the line feed: an unquoted carriage return or Unicode
    // line separator would end the record on reading and shift the rest of the line.
    const bool needsQuotes = text.find_first_of(",\"") != std::string_view::npos || containsLineBreak(text);
    if (!needsQuotes) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

} // namespace

std::optional<std::int64_t> seconds(std::string_view text) {
    text = trimmed(text, isWhitespace);
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<std::string_view> pieces;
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
        total = total * 60 + *value;
    }
    if (total > longest) {
        return std::nullopt;
    }
    return total;
}

Scan scan(const std::vector<std::string_view>& characters, std::size_t from,
          std::optional<std::string_view> separator, bool stopAtLineBreak) {
    Scan result;
    const auto onField = [&](std::size_t, std::string&& text) { result.fields.push_back(std::move(text)); };
    const auto onSeparator = [&](std::string_view character) { result.separators.push_back(character); };
    result.stop = walk(characters, from, characters.size(), separator, stopAtLineBreak, allFields, onField,
                       onSeparator);
    return result;
}

std::vector<std::string_view> records(std::string_view text, std::optional<std::string_view> separator) {
    const std::vector<std::string_view> all = characters(text);
    std::vector<std::string_view> result;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t stop = walk(all, at, all.size(), separator, true, 0, ignoreField, ignoreSeparator);
        result.push_back(span(all, at, stop));
        at = stop + 1;
    }
    return result;
}

std::optional<std::string_view> separator(std::string_view line) {
    const std::vector<std::string_view> all = characters(line);
    SeparatorCounts counts;
    walk(all, 0, all.size(), std::nullopt, false, 0, ignoreField,
         [&](std::string_view character) { counts.add(character); });
    return counts.mostFrequent();
}

std::vector<Segment> parse(std::string_view text) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        text.remove_prefix(byteOrderMark.size());
    }
    const std::vector<std::string_view> all = characters(text);
    const std::size_t count = all.size();

    // The separators met while finding a record are the ones `separator` would count in it.
    std::optional<std::string_view> fileSeparator;
    for (std::size_t at = 0; at < count;) {
        SeparatorCounts counts;
        const std::size_t stop = walk(all, at, count, std::nullopt, true, 0, ignoreField,
                                      [&](std::string_view character) { counts.add(character); });
        if (!trimmed(span(all, at, stop), isWhitespaceOrLineBreak).empty()) {
            fileSeparator = counts.mostFrequent();
            break;
        }
        at = stop + 1;
    }

    std::vector<Segment> segments;
    for (std::size_t at = 0; at < count;) {
        std::size_t stop = 0;
        RecordFields fields = fieldsOf(all, at, count, fileSeparator, true, stop);
        if (fields.count < 2 && fileSeparator) {
            std::size_t recordStop = 0;
            fields = fieldsOf(all, at, stop, std::nullopt, false, recordStop);
        }
        if (fields.count >= 2) {
            if (std::optional<Segment> segment = segmentOf(fields.used)) {
                segments.push_back(std::move(*segment));
            }
        }
        at = stop + 1;
    }
    return segments;
}

std::string exportCSV(const std::vector<Segment>& segments) {
    std::string out = "Title,Time,Speaker,Notes,Planned start,Actual time,Over or under\r\n";
    for (const Segment& segment : segments) {
        appendQuoted(out, segment.title);
        out += ',';
        out += TimeText::split(std::max<std::int64_t>(segment.seconds, 0));
        out += ',';
        appendQuoted(out, segment.speaker);
        out += ',';
        appendQuoted(out, segment.notes);
        out += ',';
        // A planned start is normally "h:mm" and goes out as it is; anything that would break the
        // line apart is quoted like the other texts.
        appendQuoted(out, segment.startAt);
        out += ',';
        if (segment.actual) {
            const double actual = *segment.actual;
            out += TimeText::split(TimeText::floorSeconds(std::max(actual, 0.0)));
            out += ',';
            const double difference = actual - static_cast<double>(segment.seconds);
            out += difference >= 0 ? '+' : '-';
            out += TimeText::split(TimeText::floorSeconds(std::fabs(difference)));
        } else {
            out += ',';
        }
        out += "\r\n";
    }
    return out;
}

std::string addedMessage(std::size_t count) {
    return "Added " + std::to_string(count) + (count == 1 ? " line." : " lines.");
}

} // namespace velmora::Rundown
