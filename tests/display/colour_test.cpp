/*
 * Checks the conversions between text and colour in both directions. The first test compares the
 * channels colorFromHex produces for regular and odd texts; the second checks what hexOf writes,
 * including texts that must survive the round trip.
 */
#include "display/colour.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct HexCase {
    const char* text;
    int red, green, blue;
};

TEST(Colour, ReadsHexadecimalTextLikeAScanner) {
    // Reading stops at the first character that is not a digit, and the low 24 bits count: "fff"
    // is 0x000FFF, so 0, 15, 255; "AB123456" loses its AB; "12G456" ends as 0x12.
    const HexCase cases[] = {
        {"FFC400", 255, 196, 0},
        {"fff", 0, 15, 255},
        {"#FFFFFF", 0, 0, 0},
        {" 0xFFC400", 255, 196, 0},
        {"\t\n2A6FDB", 42, 111, 219},
        {"0X10", 0, 0, 16},
        {"1E9E4Azz", 30, 158, 74},
        {"", 0, 0, 0},
        {"zz", 0, 0, 0},
        {"0x", 0, 0, 0},
        {"AB123456", 18, 52, 86},
        {"  FF0000", 255, 0, 0},
        {"1FF0000", 255, 0, 0},
        {"12G456", 0, 0, 0x12},
        {"FFFFFFFFFFFFFFFFFFFF", 255, 255, 255},
        // Past 64 bits the number stays the largest one, as a scanner reads it, not its last digits.
        {"123456789ABCDEF0123", 255, 255, 255},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        QColor color = colorFromHex(row.text);
        EXPECT_EQ(color.red(), row.red);
        EXPECT_EQ(color.green(), row.green);
        EXPECT_EQ(color.blue(), row.blue);
        // Extra leading digits must not turn into transparency.
        EXPECT_EQ(color.alpha(), 255);
        EXPECT_EQ(color.spec(), QColor::Rgb);
    }
}

TEST(Colour, WritesSixUpperCaseDigits) {
    EXPECT_EQ(hexOf(colorFromHex("FFC400")), "FFC400");
    EXPECT_EQ(hexOf(colorFromHex("ffc400")), "FFC400");
    EXPECT_EQ(hexOf(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), "8000FF"); // 127.5 rounds away from zero
    EXPECT_EQ(hexOf(QColor::fromHsv(0, 255, 255)), "FF0000");       // other colour models convert
    EXPECT_EQ(hexOf(QColor()), "FFFFFF");                           // no colour at all
    // 0A0B0C and 000000 come back whole only if leading zeros are written.
    for (const char* text : {"000000", "FFFFFF", "E5322D", "1E9E4A", "2A6FDB", "0A0B0C"})
        EXPECT_EQ(hexOf(colorFromHex(text)), text);
}

} // namespace
} // namespace velmora
