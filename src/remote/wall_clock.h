#pragma once
// The time of day as the program reads it: seconds since 1970-01-01 UTC from the system clock. The
// one place that reads it; everything else takes the instant as an argument or an injected clock.

namespace velmora {

double wallClock();

} // namespace velmora
