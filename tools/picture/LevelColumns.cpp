/*
 * Gathers a stream of block levels into a bounded row of columns, keeping the maximum per band.
 * Each write finds the block's column from the current span, first doubling the span while the
 * block lies beyond it. Drawing code then reads the filled columns and the time they stand for.
 */
#include "LevelColumns.h"

#include "StopSignals.h"

#include <algorithm>

namespace tessaril {

namespace {

// Never more columns than expected blocks, so no column is left without a block when the declared
// length holds.
std::size_t columnCount(std::size_t maxColumns, std::optional<std::uint64_t> expectedBlocks)
{
    const std::size_t most = std::max<std::size_t>(maxColumns, 1);
    if (!expectedBlocks || *expectedBlocks == 0)
        return most;
    return static_cast<std::size_t>(std::min<std::uint64_t>(most, *expectedBlocks));
}

void takeLoudest(BandLevels& column, const BandLevels& levels)
{
    for (std::size_t band = 0; band < column.values.size(); ++band)
        column.values[band] = std::max(column.values[band], levels.values[band]);
}

} // namespace

LevelColumns::LevelColumns(std::size_t maxColumns, std::optional<std::uint64_t> expectedBlocks)
    : columns(columnCount(maxColumns, expectedBlocks)),
      span(expectedBlocks && *expectedBlocks > 0 ? *expectedBlocks : columns.size())
{
}

bool LevelColumns::write(std::uint64_t block, const BandLevels& levels)
{
    if (StopSignals::received() != 0)
        return false;
    // With 4 columns and a span of 4, block 4 doubles the span to 8 and lands in column 4 * 4 / 8
    // = 2.
    while (block >= span)
        doubleSpan();
    const auto index = static_cast<std::size_t>(block * columns.size() / span);
    BandLevels& column = columns[index];
    // Levels are never negative; a column's first block is taken as it is all the same.
    if (index >= filledColumns) {
        column = levels;
        filledColumns = index + 1;
    } else {
        takeLoudest(column, levels);
    }
    blockCount = std::max(blockCount, block + 1);
    return true;
}

void LevelColumns::doubleSpan()
{
    // floor(b * n / 2s) == floor(floor(b * n / s) / 2): column j now holds old columns 2j and 2j + 1.
    const std::size_t merged = (filledColumns + 1) / 2;
    for (std::size_t j = 0; j < merged; ++j) {
        BandLevels column = columns[2 * j];
        // An odd last column has no partner and moves alone: 5 filled columns become 3.
        if (2 * j + 1 < filledColumns)
            takeLoudest(column, columns[2 * j + 1]);
        columns[j] = column;
    }
    std::fill(columns.begin() + static_cast<std::ptrdiff_t>(merged), columns.end(), BandLevels{});
    filledColumns = merged;
    span *= 2;
}

double LevelColumns::drawnBlocks() const
{
    return static_cast<double>(filledColumns) * static_cast<double>(span) / static_cast<double>(columns.size());
}

} // namespace tessaril
