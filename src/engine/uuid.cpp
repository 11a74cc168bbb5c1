/*
 * Makes random identifiers and converts them to and from text. Bytes are held in text order, so
 * parse fills them left to right and appendText writes them back the same way. Letter case is not
 * kept: lower-case input is written out in upper case.
 */
#include "uuid.h"

#include <random>

#include "hex.h"

namespace velmora {

namespace {

std::mt19937_64& generator() {
    // Identifiers need uniqueness, not secrecy: one seeded generator per thread is enough.
    thread_local std::mt19937_64 engine([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    return engine;
}

bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    Uuid id;
    auto& g = generator();
    for (std::size_t i = 0; i < 16; i += 8) {
        std::uint64_t word = g();
        for (std::size_t j = 0; j < 8; ++j)
            id.m_bytes[i + j] = std::uint8_t(word >> (8 * j));
    }
    // The masks keep the random low bits: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    id.m_bytes[6] = std::uint8_t((id.m_bytes[6] & 0x0F) | 0x40); // version 4
    id.m_bytes[8] = std::uint8_t((id.m_bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    Uuid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int high = hexDigitValue(text[i]);
        // Reading i + 1 stays inside the text: every group has an even number of digits, so the
        // last pair starts at 34.
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1))
            return std::nullopt;
        id.m_bytes[byte++] = std::uint8_t(high * 16 + low);
        i += 2;
    }
    return id;
}

void Uuid::appendText(std::string& out) const {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where parse
        // expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[m_bytes[i] >> 4]);
        out.push_back(digits[m_bytes[i] & 0x0F]);
    }
}

std::string Uuid::text() const {
    std::string out;
    out.reserve(36);
    appendText(out);
    return out;
}

} // namespace velmora
