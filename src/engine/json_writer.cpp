/*
 * Writes JSON by appending to one string, with nothing held back for later correction. Keys,
 * values and opening brackets of JsonWriter first pass through separate(), which decides on a
 * comma from m_afterKey and from m_first, a stack with one flag per open container. Nesting is not
 * checked, so callers must pair each begin with its end and follow each key with one value. The
 * free functions do the encoding of strings and floating-point numbers and can be used without a
 * writer.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "utf8.h"

namespace velmora {

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plainFrom = 0;
    // Bytes that need no change are copied in runs: plainFrom is where the uncopied run starts,
    // and flush copies it up to the byte that needs replacing.
    auto flush = [&](std::size_t upTo) { out.append(text.data() + plainFrom, upTo - plainFrom); };
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A length of 0 means the bytes at i do not decode. A good sequence stays in the
            // current run and is copied unchanged.
            std::size_t n = decodeUtf8(text, i).length;
            if (n != 0) {
                i += n;
                continue;
            }
            flush(i);
            out.append("\xEF\xBF\xBD");
            // Just one byte is given up and decoding starts again at the next, so two stray bytes
            // in a row give two replacement characters.
            plainFrom = ++i;
            continue;
        }
        flush(i);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
        plainFrom = ++i;
    }
    flush(text.size());
    out.push_back('"');
}

void appendJsonNumber(std::string& out, double number) {
    if (!std::isfinite(number)) {
        out.append("null");
        return;
    }
    if (number == 0) {
        // Minus zero compares equal to 0, so the sign has to be read from its sign bit.
        out.append(std::signbit(number) ? "-0.0" : "0.0");
        return;
    }
    // Shortest round-trip digits, then laid out as JavaScript does, always showing a fraction or
    // an exponent so that readers see a floating-point number.
    char buffer[64];
    // The scientific form has one digit before the point and always an exponent, so the search for
    // 'e' below cannot fail: 1234.5 gives 1.2345e+03, hence digits 12345, exponent 3 and point 4.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string_view sci(buffer, std::size_t(result.ptr - buffer));
    bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits.push_back(c);
    int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    int point = exponent + 1; // digits before the decimal point
    int count = int(digits.size());
    if (negative)
        out.push_back('-');
    if (point >= 1 && point <= 21) {
        // Too few digits to reach the point: 1500 has digits 15 and point 4, so two zeros are
        // added to give 1500.0.
        if (count <= point) {
            out.append(digits);
            out.append(std::size_t(point - count), '0');
            out.append(".0");
        } else {
            out.append(digits, 0, std::size_t(point));
            out.push_back('.');
            out.append(digits, std::size_t(point), std::string::npos);
        }
    } else if (point <= 0 && point > -6) {
        out.append("0.");
        // For 0.00015 the exponent is -4 and point is -3, so three zeros go between "0." and the
        // digits 15.
        out.append(std::size_t(-point), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        out.append(std::to_string(std::abs(exponent)));
    }
}

std::string jsonNumber(double number) {
    std::string out;
    appendJsonNumber(out, number);
    return out;
}

void JsonWriter::separate() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        // An empty m_first means the top level, where no comma is written.
        if (!m_first.back())
            m_out.push_back(',');
        m_first.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    m_out.push_back('{');
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    m_out.push_back('}');
    // The parent's flag was already cleared when this container began, so the next sibling gets
    // its comma.
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    m_out.push_back('[');
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    m_out.push_back(']');
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    appendJsonString(m_out, name);
    m_out.push_back(':');
    // Makes the next separate() skip the comma, as the value belongs directly after the colon.
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    appendJsonString(m_out, text);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    separate();
    if (!std::isfinite(number))
        m_ok = false;
    appendJsonNumber(m_out, number);
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    // The longest 64-bit value, the most negative one, takes 20 characters.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    m_out.append(buffer, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    m_out.append(flag ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    m_out.append("null");
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    // It is counted as one value for the commas and is not checked, so it must be exactly one
    // complete JSON value.
    m_out.append(json);
    return *this;
}

} // namespace velmora
