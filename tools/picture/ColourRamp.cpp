/*
 * Turns a position into a colour by finding the two neighbouring stops and blending each channel
 * linearly between them.
 */
#include "ColourRamp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaril::ColourRamp {

namespace {

struct Stop {
    int red, green, blue;
};

// Evenly spaced stops of matplotlib's "inferno", which is made to be read by eye and in print.
constexpr std::array<Stop, 9> Stops{{{0, 0, 4},
                                     {31, 12, 72},
                                     {85, 15, 109},
                                     {136, 34, 106},
                                     {186, 54, 85},
                                     {227, 89, 51},
                                     {249, 140, 10},
                                     {249, 201, 50},
                                     {252, 255, 164}}};

int between(int from, int to, double share)
{
    return static_cast<int>(std::lround(from + (to - from) * share));
}

} // namespace

QColor colour(double position)
{
    // NaN is caught first because std::clamp would pass it on, and converting it to an index is
    // undefined.
    const double clamped = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const double scaled = clamped * (Stops.size() - 1);
    // The cap keeps index + 1 inside the table: position 1.0 scales to 8, giving index 7 and share
    // 1, exactly the last stop. Position 0.3 scales to 2.4: index 2, share 0.4.
    const auto index = std::min(static_cast<std::size_t>(scaled), Stops.size() - 2);
    const double share = scaled - static_cast<double>(index);
    const Stop& a = Stops[index];
    const Stop& b = Stops[index + 1];
    return QColor(between(a.red, b.red, share), between(a.green, b.green, share), between(a.blue, b.blue, share));
}

} // namespace tessaril::ColourRamp
