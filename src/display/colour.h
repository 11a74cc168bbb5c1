#pragma once
// Colours as the look stores them: six hexadecimal digits, two each for red, green and blue, in
// sRGB. Reading is forgiving (leading blanks, an optional "0x", anything after the digits ignored,
// higher bits dropped, no number at all is black); writing always gives six upper-case digits.

#include <string>
#include <string_view>

#include <QColor>

namespace velmora {

// The colour of a hexadecimal text; always valid and fully opaque.
QColor colorFromHex(std::string_view text);

// Six upper-case hexadecimal digits without "#"; "FFFFFF" for a colour that has no RGB form.
std::string hexOf(const QColor& color);

} // namespace velmora
