/*
 * Matches a message's colour name exactly, case included, against four fixed colours that the
 * operator's own settings never alter.
 */
#include "store/look.h"

namespace velmora {

std::string Look::messageHex(std::string_view name) const {
    if (name == "red")
        return "E5322D";
    if (name == "yellow")
        return "FFC400";
    if (name == "green")
        return "1E9E4A";
    if (name == "blue")
        return "2A6FDB";
    return normalHex;
}

} // namespace velmora
