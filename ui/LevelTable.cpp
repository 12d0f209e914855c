#include "LevelTable.h"

#include "BandLog.h"
#include "LevelCsv.h"

#include <algorithm>
#include <limits>

namespace {

// About a row's length, so that the text is allocated once: the block, its time and twenty levels.
constexpr std::size_t RowBytes = 20 + 20 + tessaril::BandCount * 4;

}  // namespace

std::string LevelTable::csv(const std::array<BandLog*, tessaril::BandCount>& logs)
{
    // A block is a row only where every band has its level: the logs drop their oldest lines by
    // their own counts, and a level a log no longer has is not known.
    std::uint64_t first = 0;
    std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    for (const BandLog* log : logs) {
        first = std::max(first, log->levels().first());
        end = std::min(end, log->levels().given());
    }
    std::string text = tessaril::LevelCsv::header();
    text += '\n';
    if (first >= end)
        return text;
    text.reserve(text.size() + static_cast<std::size_t>(end - first) * RowBytes);
    tessaril::BandLevels row;
    for (std::uint64_t block = first; block < end; ++block) {
        for (int k = 1; k <= tessaril::BandCount; ++k)
            row[k] = logs[static_cast<std::size_t>(k - 1)]->levels().at(block);
        tessaril::LevelCsv::appendRow(text, block, row);
        text += '\n';
    }
    return text;
}
