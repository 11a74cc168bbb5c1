#pragma once
// Reading UTF-8. Only well-formed sequences decode: an overlong form, a surrogate (U+D800 to U+DFFF),
// a code point above U+10FFFF, a stray continuation byte or a sequence cut short is refused. Every
// place that reads UTF-8 bytes (characters, HTTP requests, running-order files, JSON strings) decodes
// here, so they all draw the line between good and damaged text at the same bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// One decoded code point and the bytes it takes (1 to 4); a length of 0 means the bytes are not a
// well-formed sequence.
struct Utf8CodePoint {
    char32_t value = 0;
    std::size_t length = 0;

    constexpr bool valid() const { return length != 0; }
};

// The code point whose sequence starts at byte `at` (which must be inside `text`).
constexpr Utf8CodePoint decodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // The lead byte gives the length and the payload bits; the range allowed for the second byte
    // is what excludes overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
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
    return {value, length};
}

// The code point whose sequence ends just before byte `end` (greater than 0), or an invalid one
// when the bytes there do not end a well-formed sequence.
Utf8CodePoint decodeUtf8Before(std::string_view text, std::size_t end);

// Whether all of `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// UTF-16 code units as UTF-8; none when a surrogate is unpaired, so that text which only looked
// like UTF-16 is noticed rather than patched.
std::optional<std::string> utf16ToUtf8(std::u16string_view units);

} // namespace velmora
