#pragma once
// The CSV walk under the running-order reader: records and fields of delimited text already split
// into characters, with quoting ("a, b" and doubled "" inside quotes), a separator that is one of
// comma, semicolon and tab or any of them, and every Unicode line break ending a record outside
// quotes. Engine-internal; the public entry points are `Rundown::scan`, `records` and `separator`.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::Rundown::Csv {

inline constexpr std::string_view quote = "\"";
inline constexpr std::string_view tab = "\t";
inline constexpr std::string_view semicolon = ";";
inline constexpr std::string_view comma = ",";

// LF, VT, FF, CR, NEL and the line and paragraph separators.
constexpr bool isLineBreakCodePoint(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether a character (a grapheme cluster, so CR LF is one) starts with a line break.
bool isLineBreak(std::string_view character);

// Whether any code point of `text` is a line break.
bool containsLineBreak(std::string_view text);

inline bool isSeparator(std::string_view character, const std::optional<std::string_view>& separator) {
    if (separator) {
        return character == *separator;
    }
    return character == comma || character == semicolon || character == tab;
}

// The one walk behind `scan`, `records`, `separator` and reading lines, over characters [from, end).
// A record found by a line-break stop reads the same whether it is walked in place or cut out
// first, so the whole text is split into characters only once. Only the first `keptFields` fields
// are collected as text: callers that need fewer do not pay for a line of a million separators.
// `onField(index, text)` gets every field, `onSeparator(character)` every separator outside quotes.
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
        // A quote opens a quoted part only before any content; spaces before it are dropped.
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

inline constexpr std::size_t allFields = static_cast<std::size_t>(-1);
inline constexpr auto ignoreField = [](std::size_t, std::string&&) {};
inline constexpr auto ignoreSeparator = [](std::string_view) {};

// Separators met in a record, to choose the one a file uses.
struct SeparatorCounts {
    std::array<std::size_t, 3> counts{}; // tab, semicolon, comma

    void add(std::string_view character);
    // The most frequent, or none when none was met; on a tie tab beats semicolon, which beats comma.
    std::optional<std::string_view> mostFrequent() const;
};

// The bytes of characters [from, to) as one view into the text they were split from.
std::string_view span(const std::vector<std::string_view>& characters, std::size_t from, std::size_t to);

// Appends `text` as one CSV field, in quotes (with quotes doubled) when it holds a comma, a quote or
// any line break, as it is otherwise.
void appendField(std::string& out, std::string_view text);

} // namespace velmora::Rundown::Csv
