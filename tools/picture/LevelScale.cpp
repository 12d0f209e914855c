/*
 * Tests the level's ranges in ascending order, so the logarithm only ever sees levels between 20
 * and 100.
 */
#include "LevelScale.h"

#include <cmath>

namespace tessaril::LevelScale {

double position(std::int32_t level)
{
    if (level <= 0)
        return 0.0;
    if (level <= LinearTop)
        return LowestSound + (LinearTopAt - LowestSound) * (level - 1) / (LinearTop - 1);
    if (level >= Top)
        return 1.0;
    // Level 50 gives 0.6 + 0.4 * 0.569, about 0.83.
    return LinearTopAt
           + (1.0 - LinearTopAt) * std::log(double(level) / LinearTop) / std::log(double(Top) / LinearTop);
}

} // namespace tessaril::LevelScale
