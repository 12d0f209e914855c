#pragma once

#include "BandLevels.h"
#include "LevelSink.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaril {

// The columns of a picture of an input's levels: each column holds, band by band, the
// loudest level of the blocks it covers, so that a single loud block is never averaged away.
// Memory is the columns alone, however long the input.
//
// Block b falls into column b * columns / span. With a known length the span is that length
// and every column covers the same number of blocks, give or take one. Without one (a pipe),
// or once the input outgrows what it declared, the span starts at one block a column and
// doubles whenever a block falls beyond it: neighbouring columns merge pairwise, which keeps
// every column exactly the blocks b * columns / span assigns it.
class LevelColumns : public LevelSink {
public:
    // At most maxColumns columns (at least 1); expectedBlocks is the input's declared length.
    LevelColumns(std::size_t maxColumns, std::optional<std::uint64_t> expectedBlocks);

    bool writeHeader() override { return true; }
    // Stops the run (false) once a stop signal has come.
    bool write(std::uint64_t block, const BandLevels& levels) override;

    // Columns holding at least one block, from the first; the rest are not drawn.
    std::size_t filled() const { return filledColumns; }
    const BandLevels& column(std::size_t index) const { return columns[index]; }
    std::uint64_t blocks() const { return blockCount; }

    // Blocks a filled column covers: the fewest and the most (equal unless the span does
    // not divide evenly).
    std::uint64_t fewestBlocksPerColumn() const { return span / columns.size(); }
    std::uint64_t mostBlocksPerColumn() const { return (span + columns.size() - 1) / columns.size(); }
    // The time the filled columns stand for, in blocks (fractional when the span does not
    // divide evenly); at least blocks().
    double drawnBlocks() const;

private:
    void doubleSpan();

    std::vector<BandLevels> columns;
    std::uint64_t span;                // blocks the columns stand for together
    std::size_t filledColumns = 0;
    std::uint64_t blockCount = 0;
};

} // namespace tessaril
