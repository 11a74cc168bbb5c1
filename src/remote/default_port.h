#pragma once
// The first port the server for browsers tries unless told otherwise; the following ones are tried
// when it is taken.

#include <cstdint>

namespace velmora {

inline constexpr std::uint16_t defaultPort = 8787;

} // namespace velmora
