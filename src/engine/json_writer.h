#pragma once
// A small streaming JSON writer for the documents this program produces (saved file, state served
// to browsers). Keys are written in the order given, compactly. Strings are escaped as JSON requires;
// bytes that are not UTF-8 become U+FFFD. A number that is not finite cannot be written: the writer
// then reports failure through ok() and the document must not be used.
//
// It exists beside nlohmann/json (which reads these documents) for two reasons. It is about four
// times faster (BM_Encode_Show_* in bench/engine_bench.cpp): the state of a 24-line show takes 27 us of CPU
// here against 102 us for building the same bytes as an nlohmann::ordered_json and dumping it, and the state
// is encoded after every change. And it writes numbers in the forms a browser prints them, always with a
// fraction or an exponent: the shortest digits that read back as the same double, plain from 1e-6 up to below
// 1e21 (0.000001, 100000000000000000000.0) and with an exponent of as few digits as it needs outside that
// (1e-7, 1e+21). nlohmann/json writes the first three as 1e-06, 1e+20 and 1e-07, and a number that is not
// finite as null where this writer fails the document.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class JsonWriter {
public:
    explicit JsonWriter(std::size_t reserve = 0) { m_out.reserve(reserve); }

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(double number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(std::int64_t(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // Inserts an already encoded JSON value as it stands.
    JsonWriter& raw(std::string_view json);

    bool ok() const { return m_ok; }
    const std::string& text() const { return m_out; }
    std::string take() { return std::move(m_out); }

private:
    void separate();
    std::string m_out;
    std::vector<bool> m_first; // per open container: nothing written in it yet
    bool m_afterKey = false;
    bool m_ok = true;
};

// The shortest decimal form of a finite double that reads back as the same double, always with a
// fraction or an exponent (42.0, 42.25, 1e+21). Not finite: "null".
std::string jsonNumber(double number);
void appendJsonNumber(std::string& out, double number);
void appendJsonString(std::string& out, std::string_view text);

} // namespace velmora
