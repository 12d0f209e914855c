#pragma once

#include "BandAnalyser.h"
#include "BandLevels.h"
#include "BandTable.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

// What the tests expect of recorded blocks.
namespace SoundBlocks {

inline constexpr int BlockBytes = 4410;

// How long a test waits for what a recording should bring: generous, for a loaded machine, a
// server starting and a source that is not clocked.
inline constexpr int WaitMs = 20000;

// `blocks` whole blocks of constant `value`.
inline std::vector<std::uint8_t> repeated(std::uint8_t value, int blocks)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(blocks) * BlockBytes, value);
}

// The levels of a block of constant 255: full positive swing, which the high bands' short
// windows pick up as leakage.
inline constexpr std::array<int, tessaril::BandCount> LoudRow{1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 1, 5, 6, 7, 10, 10, 3};
inline constexpr std::array<int, tessaril::BandCount> SilentRow{};

inline std::array<int, tessaril::BandCount> levelsOf(std::span<const std::uint8_t> block)
{
    tessaril::BandAnalyser analyser;
    tessaril::BandLevels levels;
    analyser.analyse(block, levels);
    std::array<int, tessaril::BandCount> row{};
    for (int k = 1; k <= tessaril::BandCount; ++k)
        row[static_cast<std::size_t>(k - 1)] = levels[k];
    return row;
}

// The band stands out: loud enough to see, and every other band at most a third of it.
inline bool lights(const std::array<int, tessaril::BandCount>& levels, int band)
{
    const int level = levels[static_cast<std::size_t>(band - 1)];
    if (level < 12)
        return false;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        if (k != band && 3 * levels[static_cast<std::size_t>(k - 1)] > level)
            return false;
    return true;
}

// A tone of the band is in the block, whatever else is: the band rises above both its
// neighbours. A block whose sound breaks off or starts midway (a pipe source fed flat out that
// drops sound, a player's tone starting) spreads into every band, but smoothly, and does not.
inline bool holdsTone(const std::array<int, tessaril::BandCount>& levels, int band)
{
    const auto at = [&](int k) { return k >= 1 && k <= tessaril::BandCount ? levels[static_cast<std::size_t>(k - 1)] : 0; };
    return at(band) >= 6 && at(band) > 2 * std::max(at(band - 1), at(band + 1));
}

inline bool silent(const std::array<int, tessaril::BandCount>& levels)
{
    return levels == SilentRow;
}

inline QString rowText(const std::array<int, tessaril::BandCount>& row)
{
    QStringList parts;
    for (int level : row)
        parts << QString::number(level);
    return parts.join(u' ');
}

} // namespace SoundBlocks
