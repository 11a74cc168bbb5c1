/*
 * Converts the system clock's time since its epoch into fractional seconds.
 */
#include "remote/wall_clock.h"

#include <chrono>

namespace velmora {

double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace velmora
