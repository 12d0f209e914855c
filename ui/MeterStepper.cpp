#include "MeterStepper.h"

#include <algorithm>

namespace {

// Multiples of `interval` in (from, to]; floor division, so that clocks before 0 count too.
std::int64_t multiplesBetween(std::int64_t from, std::int64_t to, std::int64_t interval)
{
    auto floorDiv = [interval](std::int64_t t) { return t >= 0 ? t / interval : -((-t + interval - 1) / interval); };
    return to > from ? floorDiv(to) - floorDiv(from) : 0;
}

}  // namespace

MeterStepper::Ticks MeterStepper::ticksBetween(std::int64_t fromMs, std::int64_t toMs)
{
    return {multiplesBetween(fromMs, toMs, FallIntervalMs), multiplesBetween(fromMs, toMs, RiseIntervalMs)};
}

int MeterStepper::stepped(int value, int level, Ticks ticks, int minimum, int maximum)
{
    // A tick moves a meter one step and a step past either end stays at that end; a level out
    // of the range is never reached, the end before it is.
    if (value > level)
        return static_cast<int>(
            std::max<std::int64_t>({std::int64_t{level}, std::int64_t{minimum}, value - ticks.falls}));
    if (value < level)
        return static_cast<int>(
            std::min<std::int64_t>({std::int64_t{level}, std::int64_t{maximum}, value + ticks.rises}));
    return value;
}

bool MeterStepper::fallsMove(int value, int level, int minimum)
{
    return value > level && value > minimum;
}

bool MeterStepper::risesMove(int value, int level, int maximum)
{
    return value < level && value < maximum;
}
