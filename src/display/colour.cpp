/*
 * Reads a colour from the low 24 bits of a hexadecimal number and writes one back with each
 * channel rounded to a byte, so text written here reads back to the same bytes.
 */
#include "display/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "engine/hex.h"

namespace velmora {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

QColor colorFromHex(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    // The prefix is skipped only when a digit follows; otherwise "0x" reads as 0 and stops at the
    // x.
    if (text.size() - at >= 3 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        hexDigitValue(text[at + 2]) >= 0)
        at += 2;
    // A number too large for 64 bits reads as the largest one, as a hexadecimal scanner does.
    std::uint64_t number = 0;
    for (; at < text.size() && hexDigitValue(text[at]) >= 0; ++at) {
        // Another shift would lose the top bits. The largest value stays above this bound, so
        // seventeen 1s end as white.
        if (number > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            number = std::numeric_limits<std::uint64_t>::max();
            continue;
        }
        number = (number << 4) | std::uint64_t(hexDigitValue(text[at]));
    }
    return QColor::fromRgb(int((number >> 16) & 0xFF), int((number >> 8) & 0xFF), int(number & 0xFF));
}

std::string hexOf(const QColor& color) {
    if (!color.isValid())
        return "FFFFFF";
    QColor rgb = color.toRgb();
    // Clamping keeps each channel to two digits; 0.5 gives 127.5, rounded to 128 and written as
    // 80.
    auto channel = [](float value) { return int(std::round(std::clamp(double(value), 0.0, 1.0) * 255.0)); };
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()),
                  channel(rgb.blueF()));
    return text;
}

} // namespace velmora
