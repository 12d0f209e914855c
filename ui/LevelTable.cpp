/*
 * Turns a snapshot of the level history into CSV text, with the line ends added here.
 */
#include "LevelTable.h"

#include "LevelCsv.h"

std::string LevelTable::header()
{
    return tessaril::LevelCsv::header() + '\n';
}

void LevelTable::appendRows(std::string& text, const LevelHistory::Snapshot& levels, std::uint64_t from,
                            std::uint64_t to)
{
    for (std::uint64_t block = from; block < to; ++block) {
        tessaril::LevelCsv::appendRow(text, block, levels.levels(block));
        text += '\n';
    }
}

std::string LevelTable::csv(const LevelHistory::Snapshot& levels)
{
    std::string text = header();
    // RowBytes is an estimate: reserving by it avoids repeated growth, and the string still grows
    // if rows turn out longer.
    text.reserve(text.size() + static_cast<std::size_t>(levels.end() - levels.first()) * RowBytes);
    appendRows(text, levels, levels.first(), levels.end());
    return text;
}
