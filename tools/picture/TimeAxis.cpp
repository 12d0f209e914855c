#include "TimeAxis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tessaril {

namespace {

constexpr int MarkSpacingPixels = 80;  // room for a label such as "1:02:30" between marks

// Round steps in seconds, the block (0.1 s) the finest.
constexpr std::array<double, 22> Steps{0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900,
                                       1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800};

} // namespace

TimeAxis::TimeAxis(double seconds, int pixels)
{
    const double wanted = seconds * MarkSpacingPixels / std::max(pixels, 1);
    // The finest step that leaves room for the labels, among those that mark a time after the
    // start; on a picture too narrow for that, the coarsest of them.
    markStep = Steps.front();
    for (const double step : Steps) {
        if (step > seconds)
            break;
        markStep = step;
        if (step >= wanted)
            break;
    }
    // Counted in whole steps, so that 0.1 steps do not drift.
    for (long n = 0; n * markStep <= seconds + 1e-9; ++n)
        axisMarks.push_back({n * markStep, label(n * markStep, seconds)});
}

std::string TimeAxis::label(double seconds, double totalSeconds)
{
    std::array<char, 32> text{};
    if (totalSeconds < 60) {
        // Tenths only where a mark falls between whole seconds.
        const long tenths = std::lround(seconds * 10);
        if (tenths % 10 == 0)
            std::snprintf(text.data(), text.size(), "%ld s", tenths / 10);
        else
            std::snprintf(text.data(), text.size(), "%ld.%ld s", tenths / 10, tenths % 10);
        return text.data();
    }
    const long whole = std::lround(seconds);
    if (totalSeconds < 3600)
        std::snprintf(text.data(), text.size(), "%ld:%02ld", whole / 60, whole % 60);
    else
        std::snprintf(text.data(), text.size(), "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text.data();
}

} // namespace tessaril
