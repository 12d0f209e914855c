#pragma once

#include "BandLevels.h"

#include <cstdint>
#include <string>

namespace tessaril {

// Band levels as CSV text, the same whether tessaril-analyze prints them or the window saves
// its logs: a header row, then one row a block, oldest first. Rows and header come without
// their line end; the caller adds it (and any column of its own).
class LevelCsv {
public:
    // block,time_s, then each band's frequency in Hz: 64Hz ... 16000Hz.
    static std::string header();
    // Appends the block's number, its start time in seconds and the twenty levels to `line`.
    static void appendRow(std::string& line, std::uint64_t block, const BandLevels& levels);
};

}  // namespace tessaril
