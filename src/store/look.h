#pragma once
// The display's appearance: five colours as six hexadecimal digits (no "#"), the quick messages the
// operator can send with one click, the logo revision (0: no logo) and the typeface of the time.
// The record stores whatever text it is given; the display decides how to show odd values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct Look {
    std::string normalHex = "FFFFFF";
    std::string warnHex = "FFC400";
    std::string dangerHex = "FF5A36";
    std::string overHex = "FF2D2D";
    std::string backHex = "000000";
    std::vector<std::string> quick = {"Wrap up", "5 minutes left", "Speak up", "Slow down", "Time is up"};
    std::int64_t logoRev = 0;
    std::string font = "rounded";

    // The colour of a message box for a colour name; unknown names (and "") take normalHex.
    std::string messageHex(std::string_view name) const;

    friend bool operator==(const Look&, const Look&) = default;
};

} // namespace velmora
