/*
 * Supplies one shared system clock, created on the first call.
 */
#include "core/clock.h"

namespace vek {

const Clock& TheSystemClock()
{
    static const SystemClock clock;
    return clock;
}

}  // namespace vek
