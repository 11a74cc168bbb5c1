/*
 * Splits delimited text into code points, then into records and fields, by running one quote-aware
 * walk with different callbacks, and writes single fields back out with quoting. Positions passed
 * around here count entries of the split text, not bytes. Records, separators and split characters
 * are views into the caller's text, which must outlive them; only the fields of a scan are copied
 * into strings.
 */
#include "engine/rundown_csv.h"

#include <algorithm>

#include "engine/characters.h"
#include "engine/rundown.h"
#include "engine/utf8.h"

namespace velmora::Rundown {

namespace Csv {

bool isLineBreak(std::string_view character) {
    if (character.empty()) {
        return false;
    }
    const Utf8CodePoint first = decodeUtf8(character, 0);
    return first.valid() && isLineBreakCodePoint(first.value);
}

bool containsLineBreak(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint point = decodeUtf8(text, at);
        if (point.valid() && isLineBreakCodePoint(point.value)) {
            return true;
        }
        // A malformed byte is stepped over singly, so the loop still advances and finds a break
        // after it.
        at += point.valid() ? point.length : 1;
    }
    return false;
}

void SeparatorCounts::add(std::string_view character) {
    if (character == tab) {
        ++counts[0];
    } else if (character == semicolon) {
        ++counts[1];
    } else if (character == comma) {
        ++counts[2];
    }
}

std::optional<std::string_view> SeparatorCounts::mostFrequent() const {
    // This order must match the indexes used in `add`, and it also settles ties: counts of 0, 2, 2
    // give the semicolon.
    const std::array<std::string_view, 3> candidates{tab, semicolon, comma};
    const std::size_t largest = *std::max_element(counts.begin(), counts.end());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (counts[i] > 0 && counts[i] == largest) {
            return candidates[i];
        }
    }
    return std::nullopt;
}

std::string_view span(const std::vector<std::string_view>& characters, std::size_t from, std::size_t to) {
    if (from >= to) {
        // An empty range inside the text still points at its place there; one past the end has no
        // place to point at.
        return from < characters.size() ? characters[from].substr(0, 0) : std::string_view{};
    }
    // Joining first and last is valid only because the entries lie next to each other in one
    // buffer. `to` must not exceed the number of entries.
    const char* begin = characters[from].data();
    const char* end = characters[to - 1].data() + characters[to - 1].size();
    return {begin, static_cast<std::size_t>(end - begin)};
}

void appendField(std::string& out, std::string_view text) {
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

} // namespace Csv

// The walk reports a last field even for empty input, so there is always one more field than
// separators: "a,b;c" with no set separator gives three fields and two separators. `stop` is the
// line break's position, or the end.
Scan scan(const std::vector<std::string_view>& characters, std::size_t from,
          std::optional<std::string_view> separator, bool stopAtLineBreak) {
    Scan result;
    const auto onField = [&](std::size_t, std::string&& text) { result.fields.push_back(std::move(text)); };
    const auto onSeparator = [&](std::string_view character) { result.separators.push_back(character); };
    result.stop = Csv::walk(characters, from, characters.size(), separator, stopAtLineBreak, Csv::allFields,
                            onField, onSeparator);
    return result;
}

// The CSV walk goes by code point, as spreadsheet programs write and read: a quote or separator
// followed by a combining mark is still a quote or separator, so what the export quotes reads back
// the same.
std::vector<std::string_view> codePoints(std::string_view text) {
    std::vector<std::string_view> all;
    all.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint point = decodeUtf8(text, at);
        // CR LF is one line break.
        const bool crlf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
        const std::size_t length = crlf ? 2 : point.valid() ? point.length : 1;
        all.push_back(text.substr(at, length));
        at += length;
    }
    return all;
}

std::vector<std::string_view> records(std::string_view text, std::optional<std::string_view> separator) {
    const std::vector<std::string_view> all = codePoints(text);
    std::vector<std::string_view> result;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t stop =
            Csv::walk(all, at, all.size(), separator, true, 0, Csv::ignoreField, Csv::ignoreSeparator);
        result.push_back(Csv::span(all, at, stop));
        // Steps over the break itself, so "a\n\nb" gives three records but a final break adds
        // none. An unclosed quote takes the rest of the text into one record.
        at = stop + 1;
    }
    return result;
}

std::optional<std::string_view> separator(std::string_view line) {
    const std::vector<std::string_view> all = codePoints(line);
    Csv::SeparatorCounts counts;
    // With no separator set, all three candidates are reported, but not those in quotes: `"a,b";c`
    // counts one semicolon and no comma.
    Csv::walk(all, 0, all.size(), std::nullopt, false, 0, Csv::ignoreField,
              [&](std::string_view character) { counts.add(character); });
    return counts.mostFrequent();
}

} // namespace velmora::Rundown
