#pragma once

#include <array>
#include <cstdint>

namespace tessaril {

// Where a band level sits on a picture's colour range, from 0 (the bottom colour, silence
// alone) to 1 (the top). Everyday sound lives between 1 and 20, the meters' full scale, and
// gets most of the range, linearly, starting a step above silence so that a level of 1 stands
// out from 0; tones go on to 58-94 and more, so above 20 the scale is logarithmic and ends at
// 100, the top colour standing for 100 and anything louder.
namespace LevelScale {

inline constexpr int LinearTop = 20;       // the meters' full scale
inline constexpr int Top = 100;            // this level and louder get the top colour
inline constexpr double LowestSound = 0.1;  // where level 1 sits
inline constexpr double LinearTopAt = 0.6;  // where LinearTop sits

double position(std::int32_t level);

// The levels the legend marks.
inline constexpr std::array<int, 9> LegendLevels{0, 1, 5, 10, 15, 20, 30, 50, 100};

} // namespace LevelScale
} // namespace tessaril
