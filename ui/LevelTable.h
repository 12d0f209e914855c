#pragma once

#include "BandTable.h"

#include <array>
#include <string>

class BandLog;

// What the twenty logs hold, as the CSV text tessaril-analyze --csv prints: the header, then a
// row for every block that all of them still keep, oldest first, each numbered by the block.
class LevelTable {
public:
    static std::string csv(const std::array<BandLog*, tessaril::BandCount>& logs);
};
