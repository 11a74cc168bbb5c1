#pragma once
// A 128-bit identifier, written as 36 upper-case characters in 8-4-4-4-12 hexadecimal groups.
// Random identifiers are version 4; parsing accepts either letter case but only the hyphenated form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class Uuid {
public:
    Uuid() = default; // all zero
    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;
    void appendText(std::string& out) const;

    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace velmora
