/*
 * Turns a sample index and a frequency into the whole-number coefficients that the table and the
 * reference path share.
 */
#include "Coefficients.h"

#include "BandTable.h"
#include "Rounding.h"

#include <cmath>
#include <numbers>

namespace tessaril {

double bandPhase(int index, int frequency)
{
    // The 2.0 comes first, so the whole product is floating point and cannot overflow an int.
    return ((index * 2.0 * std::numbers::pi) * frequency) / SampleRate;
}

std::int16_t cosineCoefficient(int index, int frequency)
{
    return static_cast<std::int16_t>(roundHalfEven(100.0 * std::cos(bandPhase(index, frequency))));
}

std::int16_t sineCoefficient(int index, int frequency)
{
    return static_cast<std::int16_t>(roundHalfEven(100.0 * std::sin(bandPhase(index, frequency))));
}

} // namespace tessaril
