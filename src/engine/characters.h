#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text. Limits on typed texts count
// these, so an emoji family or a letter with a combining accent counts as one character. Invalid
// UTF-8 is counted as the replacement characters it decodes to, never split in the middle of a byte run.
// Which bytes are well-formed is decided by utf8.h, whose functions come with this header.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utf8.h"

namespace velmora {

// The text split into its characters, each a view into `text`.
std::vector<std::string_view> characters(std::string_view text);

// The first `count` characters of `text` (all of it when it is shorter).
std::string firstCharacters(std::string_view text, std::size_t count);

} // namespace velmora
