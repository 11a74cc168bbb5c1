/*
 * Decodes UTF-8 backwards from a position, checks whole texts and converts UTF-16 through ICU. The
 * first two rest on decodeUtf8, so they accept the same sequences as forward reading. The
 * conversion yields the whole text or nothing.
 */
#include "engine/utf8.h"

#include <limits>

#include <unicode/ustring.h>

namespace velmora {

Utf8CodePoint decodeUtf8Before(std::string_view text, std::size_t end) {
    // Step back over at most three continuation bytes to where the sequence must start.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    const Utf8CodePoint point = decodeUtf8(text, start);
    // The sequence must end exactly at `end`: for bytes C3 A9 80 the decode from C3 covers only
    // two of three, so the result is invalid.
    if (!point.valid() || start + point.length != end) {
        return {};
    }
    return point;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = decodeUtf8(text, at).length;
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view units) {
    if (units.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    const auto* source = reinterpret_cast<const UChar*>(units.data());
    const auto count = static_cast<std::int32_t>(units.size());
    // The first call only measures; ICU refuses an unpaired surrogate with U_INVALID_CHAR_FOUND.
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &length, source, count, &status);
    // With no buffer, the measuring call reports overflow for any non-empty text, yet still sets
    // `length`; only other failures count.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, &length, source, count, &status);
    if (U_FAILURE(status) || static_cast<std::size_t>(length) != out.size()) {
        return std::nullopt;
    }
    return out;
}

} // namespace velmora
