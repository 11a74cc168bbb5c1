/*
 * Tests strict UTF-8 decoding, forwards from a position and backwards from an end, along with
 * whole-text validation and conversion from UTF-16. One table of sound and damaged sequences
 * drives both the forward and the backward test, so a case added there is checked in both
 * directions. Further tests walk a mixed text from its end and compare the forward decoder with
 * ICU over a large grid of bytes. Damaged input must be reported as invalid and never replaced or
 * skipped.
 */
#include "engine/utf8.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/utf8.h>

namespace velmora {
namespace {

// Each case holds exactly one sequence or one damaged attempt at it, so a valid result must have
// the length of all its bytes.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::optional<char32_t> expected; // none: not a well-formed sequence
};

// The table is built once and shared by reference. Many rows sit on either side of a limit: F4 8F
// BF BF gives 0x100000 + 0xF000 + 0xFC0 + 0x3F = 0x10FFFF, and the next sequence, F4 90 80 80, is
// refused. NUL is built by count, since a plain literal would end before it.
const std::vector<DecodeCase>& decodeCases() {
    static const std::vector<DecodeCase> cases = {
        {"NUL", std::string(1, '\0'), U'\0'},
        {"ASCII", "A", U'A'},
        {"highest one byte", "\x7F", U'\x7F'},
        {"lowest two bytes", "\xC2\x80", U'\x80'},
        {"two bytes", "\xC3\xA9", U'é'},
        {"highest two bytes", "\xDF\xBF", U'\u07FF'},
        {"lowest three bytes", "\xE0\xA0\x80", U'\u0800'},
        {"three bytes", "\xE2\x82\xAC", U'€'},
        {"just below the surrogates", "\xED\x9F\xBF", U'\uD7FF'},
        {"just above the surrogates", "\xEE\x80\x80", U'\uE000'},
        {"highest three bytes", "\xEF\xBF\xBF", U'\uFFFF'},
        {"lowest four bytes", "\xF0\x90\x80\x80", U'\U00010000'},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600'},
        {"highest code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF'},

        {"stray continuation", "\x80", std::nullopt},
        {"last continuation byte alone", "\xBF", std::nullopt},
        {"overlong two bytes C0", "\xC0\x80", std::nullopt},
        {"overlong two bytes C1", "\xC1\xBF", std::nullopt},
        {"overlong three bytes", "\xE0\x80\x80", std::nullopt},
        {"overlong three bytes at the edge", "\xE0\x9F\xBF", std::nullopt},
        {"overlong four bytes", "\xF0\x80\x80\x80", std::nullopt},
        {"overlong four bytes at the edge", "\xF0\x8F\xBF\xBF", std::nullopt},
        {"lowest surrogate", "\xED\xA0\x80", std::nullopt},
        {"highest surrogate", "\xED\xBF\xBF", std::nullopt},
        {"just above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"lead F5", "\xF5\x80\x80\x80", std::nullopt},
        {"old five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt},
        {"FE", "\xFE", std::nullopt},
        {"FF", "\xFF", std::nullopt},
        {"two bytes cut", "\xC3", std::nullopt},
        {"three bytes cut", "\xE2\x82", std::nullopt},
        {"four bytes cut", "\xF0\x9F\x98", std::nullopt},
        {"ASCII where a continuation belongs", "\xC3\x41", std::nullopt},
        {"lead where a continuation belongs", "\xE2\xC3\xA9", std::nullopt},
        {"bad last byte of four", "\xF0\x9F\x98\x41", std::nullopt},
    };
    return cases;
}

TEST(Utf8, DecodesEveryFormAndRefusesEveryDamagedOne) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        const Utf8CodePoint alone = decodeUtf8(c.bytes, 0);
        EXPECT_EQ(alone.valid(), c.expected.has_value());
        EXPECT_EQ(isValidUtf8(c.bytes), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(alone.value, *c.expected);
            // The length counts bytes, not characters, and is what a caller adds to reach the next
            // sequence.
            EXPECT_EQ(alone.length, c.bytes.size());
        }
        // The same inside a longer text: text after a sequence never joins it, text before never
        // hides a damaged one.
        const std::string inside = "x" + c.bytes + "y";
        // Offset 1 skips the "x". As "y" is no continuation byte, a cut sequence such as C3 stays
        // damaged instead of being completed by what follows.
        const Utf8CodePoint within = decodeUtf8(inside, 1);
        EXPECT_EQ(within.valid(), c.expected.has_value());
        EXPECT_EQ(isValidUtf8(inside), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(within.value, *c.expected);
            EXPECT_EQ(within.length, c.bytes.size());
        }
    }
}

TEST(Utf8, DecodesBackwardsTheSequencesItDecodesForwards) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        // The last prefix itself ends in a continuation byte, so a backward search that goes too
        // far would run into a foreign sequence.
        for (const std::string& prefix : {std::string(), std::string("ab"), std::string("\xC3\xA9")}) {
            const std::string text = prefix + c.bytes;
            const Utf8CodePoint point = decodeUtf8Before(text, text.size());
            if (c.expected) {
                EXPECT_TRUE(point.valid());
                EXPECT_EQ(point.value, *c.expected);
                EXPECT_EQ(point.length, c.bytes.size());
            } else if (point.valid()) {
                // A damaged tail may still end in a whole sequence of its own ("\xE2\xC3\xA9" ends
                // in "é"), but never in one that takes in the damaged bytes.
                EXPECT_LT(point.length, c.bytes.size());
                // Decoding forwards from the start that was found must cover the same bytes. For
                // E2 C3 A9 the backward result is the two bytes C3 A9, which is shorter than the
                // three of the case.
                EXPECT_EQ(decodeUtf8(text, text.size() - point.length).length, point.length);
            }
        }
    }
}

TEST(Utf8, WalksATextBackwardsByCodePoints) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::vector<char32_t> seen;
    // The end moves back by the length of each sequence: 10, 6, 3, 1 and then 0, for sequences of
    // 4, 3, 2 and 1 bytes.
    for (std::size_t end = text.size(); end > 0;) {
        const Utf8CodePoint point = decodeUtf8Before(text, end);
        // ASSERT leaves the loop at an invalid point, so the step back relies only on lengths of
        // valid ones.
        ASSERT_TRUE(point.valid()) << "at " << end;
        seen.push_back(point.value);
        end -= point.length;
    }
    EXPECT_EQ(seen, (std::vector<char32_t>{U'\U0001F600', U'€', U'é', U'a'}));

    struct Case {
        const char* name;
        std::string text;
    };
    // Each text ends in bytes that belong to no whole sequence. In C3 A9 A9 the decoder must not
    // return the earlier pair, because that ends one byte before the requested end; in the
    // five-byte case the lead is too far back to own the last byte.
    const Case damaged[] = {
        {"continuation after ASCII", "a\xA9"},
        {"one continuation too many", "\xC3\xA9\xA9"},
        {"four continuations", "\x80\x80\x80\x80"},
        {"continuation after a whole four-byte sequence", "\xF0\x9F\x98\x80\x80"},
        {"cut three-byte sequence", "\xE2\x82"},
        {"lone continuation", "\x80"},
    };
    for (const Case& c : damaged) {
        EXPECT_FALSE(decodeUtf8Before(c.text, c.text.size()).valid()) << c.name;
    }
}

// Every lead byte with every second byte, and the third and fourth bytes at the edges of the
// continuation range and just outside it, against ICU's own strict decoder.
TEST(Utf8, AgreesWithIcuOnEveryLeadAndSecondByte) {
    // 0x41 and 0xC0 fall outside the continuation range, the other three inside. With 256 leads,
    // 256 second bytes and 25 tails the loops cover 1,638,400 inputs.
    const std::array<unsigned char, 5> tails{0x41, 0x80, 0x9F, 0xBF, 0xC0};
    int disagreements = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int second = 0; second < 256; ++second) {
            for (const unsigned char third : tails) {
                for (const unsigned char fourth : tails) {
                    const std::array<char, 4> bytes{static_cast<char>(lead), static_cast<char>(second),
                                                    static_cast<char>(third), static_cast<char>(fourth)};
                    const std::string_view text(bytes.data(), bytes.size());
                    const Utf8CodePoint ours = decodeUtf8(text, 0);
                    std::int32_t at = 0;
                    UChar32 theirs = 0;
                    // U8_NEXT moves the index past what it read and sets a negative value for an
                    // ill-formed sequence. Starting from 0, the index is therefore the length of a
                    // valid one.
                    U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes.data()), at, 4, theirs);
                    // For ill-formed input only the refusal is compared, not how many bytes each
                    // decoder would skip.
                    const bool agree = theirs < 0 ? !ours.valid()
                                                  : ours.valid() && ours.value == char32_t(theirs) &&
                                                        ours.length == std::size_t(at);
                    // Every disagreement is counted, but only the first five are printed, so a
                    // broken decoder does not flood the log.
                    if (!agree && ++disagreements <= 5) {
                        ADD_FAILURE() << std::hex << "bytes " << lead << " " << second << " " << int(third)
                                      << " " << int(fourth);
                    }
                }
            }
        }
    }
    // Repeats the verdict with the full count, including those not printed above.
    EXPECT_EQ(disagreements, 0);
}

struct Utf16Case {
    const char* name;
    std::u16string units;
    // None means the conversion is refused; an empty text is a success with an empty result.
    std::optional<std::string> expected;
};

TEST(Utf8, ConvertsUtf16AndRefusesUnpairedSurrogates) {
    // The pair D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Lone halves are
    // listed as single units because a literal cannot name a surrogate, and the NUL row gives its
    // length on both sides so that the text does not end at the zero.
    const Utf16Case cases[] = {
        {"empty", u"", ""},
        {"one to three bytes", u"Aé€", "A\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"NUL kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"lone high surrogate at the end", {u'a', char16_t(0xD83D)}, std::nullopt},
        {"high surrogate before a letter", {char16_t(0xD83D), u'a'}, std::nullopt},
        {"lone low surrogate", {char16_t(0xDE00), u'a'}, std::nullopt},
        {"reversed pair", {char16_t(0xDE00), char16_t(0xD83D)}, std::nullopt},
    };
    for (const Utf16Case& c : cases) {
        EXPECT_EQ(utf16ToUtf8(c.units), c.expected) << c.name;
    }
}

} // namespace
} // namespace velmora
