#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text. Limits on typed texts count
// these, so an emoji family or a letter with a combining accent counts as one character. Invalid
// UTF-8 is counted as the replacement characters it decodes to, never split in the middle of a byte run.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The text split into its characters, each a view into `text`.
std::vector<std::string_view> characters(std::string_view text);

// The first `count` characters of `text` (all of it when it is shorter).
std::string firstCharacters(std::string_view text, std::size_t count);

// Whether `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at byte `at` (1 to 4), or 0 when the
// bytes there are not one (a stray continuation byte, an overlong form, a surrogate, a cut end).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

} // namespace velmora
