#pragma once

#include "LevelHistory.h"

#include <cstdint>
#include <string>

// The history of levels as the CSV text tessaril-analyze --csv prints: the header, then a row for
// every block, oldest first, each numbered by the block.
class LevelTable {
public:
    // About a row's length: the block, its time and twenty levels.
    static constexpr std::size_t RowBytes = 20 + 20 + tessaril::BandCount * 4;

    static std::string header();
    // Appends the rows of the blocks from .. to - 1 of `levels`, each with its line end.
    static void appendRows(std::string& text, const LevelHistory::Snapshot& levels, std::uint64_t from,
                           std::uint64_t to);
    // The whole table at once.
    static std::string csv(const LevelHistory::Snapshot& levels);
};
