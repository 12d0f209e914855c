#pragma once

#include "BandSpec.h"

#include <cstdint>

namespace tessaril {

// Phase of sample i of a band: ((i * 2pi) * f) / 44100, in that order.
double bandPhase(int index, int frequency);

// round(100 * cos phase) and round(100 * sin phase), ties to even: -100..100.
std::int16_t cosineCoefficient(int index, int frequency);
std::int16_t sineCoefficient(int index, int frequency);

} // namespace tessaril
