#include "engine/rundown.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "engine/utf8.h"

namespace velmora::Rundown {

namespace {

// Below this, the detector's best match for a short Western text is often a neighbouring Latin
// code page (a few lines of French guessed as ISO-8859-2), and Windows-1252 is the better bet.
constexpr std::int32_t smallestConfidence = 50;
// A guess of a Cyrillic or Chinese, Japanese or Korean text is taken from this lower confidence:
// a running order of ten short lines gives the detector little to go on (40 to 50 is usual), and
// no Western code page could read such a file right anyway. Western texts are never guessed as
// these languages at this level, nor does a short Japanese text win as one (it comes out as Greek).
constexpr std::int32_t smallestNonLatinConfidence = 30;

bool isNonLatinLanguage(const char* language) {
    if (!language) {
        return false;
    }
    const std::string_view code(language);
    return code == "ru" || code == "zh" || code == "ja" || code == "ko";
}

// The detector looks at the beginning of the file only, so its time is bounded by this.
constexpr std::size_t detectionSample = 1024 * 1024;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// UTF-16 code units of `bytes` read as `charset`, failing on any byte sequence the charset does not
// assign (for the UTF-16 charsets: an unpaired surrogate or an odd byte at the end).
std::optional<std::u16string> unitsStrictly(const char* charset, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset, &status));
    if (U_FAILURE(status) || !converter) {
        return std::nullopt;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::u16string units;
    std::array<UChar, 8192> buffer;
    const char* source = bytes.data();
    const char* const sourceLimit = bytes.data() + bytes.size();
    for (;;) {
        UChar* target = buffer.data();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, sourceLimit, nullptr,
                       true, &status);
        units.append(reinterpret_cast<const char16_t*>(buffer.data()),
                     static_cast<std::size_t>(target - buffer.data()));
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        break;
    }
    return units;
}

std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian) {
    const std::optional<std::u16string> units = unitsStrictly(bigEndian ? "UTF-16BE" : "UTF-16LE", bytes);
    if (!units) {
        return std::nullopt;
    }
    return utf16ToUtf8(*units);
}

// Converts with a legacy code page `charset`, failing on any byte sequence it does not assign. Code
// pages that map their unassigned bytes to C1 control characters are caught by refusing C1 controls
// in the result: no real text contains them, so they mean the charset was the wrong one.
std::optional<std::string> convertStrictly(const char* charset, std::string_view bytes) {
    const std::optional<std::u16string> units = unitsStrictly(charset, bytes);
    if (!units) {
        return std::nullopt;
    }
    if (std::any_of(units->begin(), units->end(),
                    [](char16_t unit) { return unit >= 0x80 && unit <= 0x9F; })) {
        return std::nullopt;
    }
    return utf16ToUtf8(*units);
}

struct Decoding {
    std::string text;
    std::string encoding;
};

std::optional<Decoding> guessed(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status) || !detector) {
        return std::nullopt;
    }
    const std::string_view sample = bytes.substr(0, detectionSample);
    ucsdet_setText(detector.get(), sample.data(), static_cast<std::int32_t>(sample.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match) {
        return std::nullopt;
    }
    const std::int32_t confidence = ucsdet_getConfidence(match, &status);
    const char* name = ucsdet_getName(match, &status);
    const char* language = ucsdet_getLanguage(match, &status);
    const std::int32_t needed =
        isNonLatinLanguage(language) ? smallestNonLatinConfidence : smallestConfidence;
    if (U_FAILURE(status) || !name || confidence < needed) {
        return std::nullopt;
    }
    std::optional<std::string> text = convertStrictly(name, bytes);
    if (!text)
        return std::nullopt;
    return Decoding{std::move(*text), name};
}

// How many characters of a decoded text could not have been written that way: letters of two
// scripts within one word ("CafЋ"), words of accented Latin letters only ("Çàêðûòèå", a Cyrillic text
// read with a Western code page), and symbols inside words ("ƒ^ƒCƒg", Japanese read the same way).
// Japanese mixes its three scripts within words, so they count as one.
std::size_t implausible(const std::u16string& units) {
    auto scriptOf = [](UChar32 c) {
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(c, &status);
        if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA)
            script = USCRIPT_HAN;
        return script;
    };
    auto ordinarySymbol = [](UChar32 c) {
        // Quotes, dashes, the ellipsis, bullets and signs that sit next to words in real text.
        return (c >= 0x2010 && c <= 0x2027) || c == 0x00AB || c == 0x00BB || c == 0x20AC || c == 0x00B0 ||
               c == 0x00A1 || c == 0x00BF || c == 0x00A7 || c == 0x00A9 || c == 0x00AE || c == 0x2122 ||
               c == 0x30FC || c == 0x3001 || c == 0x3002 || c == 0x00B7 || (c >= 0x3000 && c <= 0x303F) ||
               (c >= 0xFF01 && c <= 0xFF65);
    };
    std::size_t bad = 0;
    std::vector<UChar32> word;
    auto judge = [&] {
        bool nonAscii = false;
        for (UChar32 c : word)
            nonAscii = nonAscii || c >= 0x80;
        if (!nonAscii) {
            word.clear();
            return;
        }
        std::size_t letters = 0, accentedLatin = 0, symbols = 0;
        UScriptCode first = USCRIPT_COMMON;
        bool mixed = false;
        for (UChar32 c : word) {
            if (u_isalpha(c)) {
                ++letters;
                const UScriptCode script = scriptOf(c);
                if (script == USCRIPT_LATIN && c >= 0x80)
                    ++accentedLatin;
                if (script != USCRIPT_COMMON && script != USCRIPT_INHERITED) {
                    if (first == USCRIPT_COMMON)
                        first = script;
                    else if (script != first)
                        mixed = true;
                }
            } else if (c >= 0x80 && !u_isspace(c) && !ordinarySymbol(c) && !u_getCombiningClass(c)) {
                ++symbols;
            }
        }
        if (mixed)
            bad += letters;
        else if (letters >= 3 && accentedLatin * 2 > letters)
            bad += accentedLatin;
        if (letters > 0)
            bad += symbols;
        word.clear();
    };
    for (std::size_t i = 0; i < units.size();) {
        UChar32 c = 0;
        U16_NEXT(units.data(), i, units.size(), c);
        // Words end at spaces and at the separators and quotes of CSV.
        if (u_isspace(c) || c == ',' || c == ';' || c == '\t' || c == '"' || c == '\r' || c == '\n')
            judge();
        else
            word.push_back(c);
    }
    judge();
    return bad;
}

// Code pages tried when the detector is unsure, the Western ones first: another is taken only when
// it reads the text more plausibly (see `implausible`), so a file the Western ones read well stays so.
constexpr const char* fallbackCharsets[] = {"windows-1252", "macintosh",   "windows-1251", "Shift_JIS",
                                            "GBK",          "Big5",        "EUC-KR",       "windows-1253",
                                            "windows-1250", "windows-1255"};

std::optional<Decoding> mostPlausible(std::string_view bytes) {
    std::optional<std::u16string> best;
    const char* bestCharset = nullptr;
    std::size_t bestScore = 0;
    for (const char* charset : fallbackCharsets) {
        std::optional<std::u16string> units = unitsStrictly(charset, bytes);
        if (!units || std::any_of(units->begin(), units->end(),
                                  [](char16_t unit) { return unit >= 0x80 && unit <= 0x9F; }))
            continue;
        const std::size_t score = implausible(*units);
        if (!best || score < bestScore) {
            best = std::move(units);
            bestCharset = charset;
            bestScore = score;
            if (score == 0)
                break;
        }
    }
    if (!best)
        return std::nullopt;
    std::optional<std::string> text = utf16ToUtf8(*best);
    if (!text)
        return std::nullopt;
    return Decoding{std::move(*text), bestCharset};
}

// The text and the encoding `decodeFile` reads `bytes` with.
std::optional<Decoding> decodeNamed(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFE\xFF" ||
        bytes.substr(0, 2) == "\xFF\xFE") {
        std::optional<std::string> text = decodeWithBOM(bytes);
        if (text)
            return Decoding{std::move(*text), bytes[0] == '\xEF'   ? "UTF-8"
                                              : bytes[0] == '\xFE' ? "UTF-16BE"
                                                                   : "UTF-16LE"};
    }
    if (isValidUtf8(bytes)) {
        return Decoding{std::string(bytes), "UTF-8"};
    }
    if (std::optional<Decoding> decoding = guessed(bytes)) {
        return decoding;
    }
    // Strict Windows-1252 first: its five unassigned bytes (81 8D 8F 90 9D) come out as C1 controls
    // and are refused, which leaves such files to Mac Roman; other scripts' code pages only where they
    // read the text more plausibly.
    return mostPlausible(bytes);
}

bool sameEncoding(std::string_view a, std::string_view b) {
    return ucnv_compareNames(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The beginning of a longer file up to and with its last line break, so that no character nor line
// is cut. In UTF-16 and UTF-32 the line break is a whole code unit, its other bytes zero.
std::string_view wholeLines(std::string_view bytes, std::string_view encoding) {
    std::size_t width = 1;
    if (startsWithIgnoringCase(encoding, "UTF-16"))
        width = 2;
    else if (startsWithIgnoringCase(encoding, "UTF-32"))
        width = 4;
    const bool bigEndian = width > 1 && encoding.size() >= 2 &&
                           startsWithIgnoringCase(encoding.substr(encoding.size() - 2), "BE");
    const std::string_view zeros("\0\0\0", width - 1);
    for (std::size_t end = bytes.size() - bytes.size() % width; end >= width; end -= width) {
        const std::string_view unit = bytes.substr(end - width, width);
        const bool lineBreak = bigEndian ? unit.back() == '\n' && unit.substr(0, width - 1) == zeros
                                         : unit.front() == '\n' && unit.substr(1) == zeros;
        if (lineBreak)
            return bytes.substr(0, end);
    }
    return bytes.substr(0, 0);
}

} // namespace

std::optional<std::string> decodeWithBOM(std::string_view bytes) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        const std::string_view rest = bytes.substr(3);
        if (!isValidUtf8(rest)) {
            return std::nullopt;
        }
        return std::string(rest);
    }
    if (bytes.substr(0, 2) == "\xFE\xFF") {
        return decodeUtf16(bytes.substr(2), true);
    }
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        return decodeUtf16(bytes.substr(2), false);
    }
    return std::nullopt;
}

std::optional<std::string> decodeFile(std::string_view bytes) {
    std::optional<Decoding> decoding = decodeNamed(bytes);
    if (!decoding)
        return std::nullopt;
    return std::move(decoding->text);
}

std::optional<std::string> guessEncoding(std::string_view bytes, bool truncated) {
    if (truncated) {
        // A byte-order mark names the encoding whatever follows it; otherwise the guess reads whole
        // lines only, as a character cut at the end would make a UTF-8 file look like another.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            return "UTF-8";
        if (bytes.substr(0, 2) == "\xFE\xFF")
            return "UTF-16BE";
        if (bytes.substr(0, 2) == "\xFF\xFE")
            return "UTF-16LE";
        bytes = wholeLines(bytes, "UTF-8");
    }
    std::optional<Decoding> decoding = decodeNamed(bytes);
    if (!decoding)
        return std::nullopt;
    return std::move(decoding->encoding);
}

std::optional<std::string> decodeAs(std::string_view bytes, std::string_view encoding, bool truncated) {
    if (encoding.empty() || encoding.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (truncated)
        bytes = wholeLines(bytes, encoding);
    if (sameEncoding(encoding, "UTF-8")) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        if (!isValidUtf8(bytes))
            return std::nullopt;
        return std::string(bytes);
    }
    if (sameEncoding(encoding, "UTF-16LE") || sameEncoding(encoding, "UTF-16BE")) {
        const bool big = sameEncoding(encoding, "UTF-16BE");
        if (bytes.substr(0, 2) == (big ? "\xFE\xFF" : "\xFF\xFE"))
            bytes.remove_prefix(2);
        return decodeUtf16(bytes, big);
    }
    return convertStrictly(std::string(encoding).c_str(), bytes);
}

const std::vector<std::string>& importEncodings() {
    static const std::vector<std::string> names = {
        "UTF-8",        "UTF-16LE",     "UTF-16BE",     "windows-1252", "macintosh",    "windows-1251",
        "KOI8-R",       "ISO-8859-5",   "Shift_JIS",    "EUC-JP",       "GB18030",      "GBK",
        "Big5",         "EUC-KR",       "windows-1250", "ISO-8859-2",   "windows-1253", "ISO-8859-7",
        "windows-1254", "windows-1255", "windows-1256", "ISO-8859-1",   "ISO-8859-15"};
    return names;
}

} // namespace velmora::Rundown
