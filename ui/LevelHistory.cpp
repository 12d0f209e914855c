/*
 * Keeps rows of band levels in chunks of equal size, appends each new block to the last chunk and
 * drops the oldest chunk whole when the limit is reached. Blocks are found by arithmetic alone:
 * firstKept is always a multiple of chunkBlocks, so a block's number gives both its chunk and its
 * place inside. Each chunk also sums the text length of each band's lines, which lets the
 * character searches step over full chunks. Full chunks are never written again, so snapshots
 * share them.
 */
#include "LevelHistory.h"

#include <algorithm>

namespace {

// The length of a level in decimal, with its line end.
std::uint64_t lineLength(std::int32_t level)
{
    // A minus sign counts as a character, so -12 takes 4 with its line end and 370 takes 4 as
    // well.
    std::uint64_t length = level < 0 ? 2 : 1;
    // Widened to 64 bits before negation, as the lowest 32-bit level has no positive counterpart.
    for (std::int64_t rest = level < 0 ? -std::int64_t{level} : level; rest >= 10; rest /= 10)
        ++length;
    return length + 1;
}

}  // namespace

// The second initializer divides by the member, already raised to at least 1, not by the parameter
// of the same name; the member must stay declared before maxChunks. With 10000 blocks in chunks of
// 4096, 14095 / 4096 gives 3 chunks.
LevelHistory::LevelHistory(std::uint64_t maxBlocks, std::uint64_t chunkBlocks)
    : chunkBlocks(std::max<std::uint64_t>(chunkBlocks, 1)),
      maxChunks(std::max<std::uint64_t>((maxBlocks + this->chunkBlocks - 1) / this->chunkBlocks, 1))
{
}

void LevelHistory::add(const tessaril::BandLevels& levels)
{
    // Ends the grace of the chunk dropped by the previous call; its blocks can no longer be read.
    leaving.reset();
    if (endKept % chunkBlocks == 0) {
        if (chunks.size() >= maxChunks) {
            leaving = std::move(chunks.front());
            chunks.pop_front();
            firstKept += chunkBlocks;
        }
        chunks.push_back(std::make_shared<Chunk>(chunkBlocks));
    }
    Chunk& chunk = *chunks.back();
    const std::uint64_t at = (endKept % chunkBlocks) * tessaril::BandCount;
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        const std::int32_t level = levels[k];
        const std::uint64_t placed = at + static_cast<std::uint64_t>(k - 1);
        // A level of exactly 255 goes to `large` too, since that byte is the marker.
        if (level >= 0 && level < Escape) {
            chunk.levels[placed] = static_cast<std::uint8_t>(level);
        } else {
            chunk.levels[placed] = Escape;
            // Places only grow as blocks are added, which keeps `large` sorted for the binary
            // search in Chunk::level.
            chunk.large.emplace_back(static_cast<std::uint32_t>(placed), level);
        }
        chunk.characters[static_cast<std::size_t>(k - 1)] += lineLength(level);
    }
    ++endKept;
}

std::int32_t LevelHistory::Chunk::level(std::uint64_t place) const
{
    const std::uint8_t kept = levels[place];
    if (kept != Escape)
        return kept;
    const auto found = std::lower_bound(large.begin(), large.end(), place,
                                        [](const auto& entry, std::uint64_t at) { return entry.first < at; });
    return found != large.end() && found->first == place ? found->second : Escape;
}

// A block below firstKept must belong to the chunk that the latest add dropped; at any other time
// `leaving` is null.
const LevelHistory::Chunk& LevelHistory::chunkOf(std::uint64_t block) const
{
    if (block < firstKept)
        return *leaving;
    return *chunks[static_cast<std::size_t>((block - firstKept) / chunkBlocks)];
}

std::uint64_t LevelHistory::place(std::uint64_t block, int band) const
{
    return (block % chunkBlocks) * tessaril::BandCount + static_cast<std::uint64_t>(band - 1);
}

std::int32_t LevelHistory::level(std::uint64_t block, int band) const
{
    return chunkOf(block).level(place(block, band));
}

tessaril::BandLevels LevelHistory::levels(std::uint64_t block) const
{
    tessaril::BandLevels row;
    const Chunk& chunk = chunkOf(block);
    for (int k = 1; k <= tessaril::BandCount; ++k)
        row[k] = chunk.level(place(block, k));
    return row;
}

std::int32_t LevelHistory::highest(int band, std::uint64_t from, std::uint64_t to) const
{
    // Starting from 0 means that negative levels alone also give 0.
    std::int32_t top = 0;
    for (std::uint64_t block = from; block < to; ++block)
        top = std::max(top, level(block, band));
    return top;
}

std::uint64_t LevelHistory::lineCharacters(int band, std::uint64_t from, std::uint64_t to) const
{
    std::uint64_t count = 0;
    std::uint64_t block = from;
    while (block < to) {
        const Chunk& chunk = chunkOf(block);
        const std::uint64_t chunkEnd = (block / chunkBlocks + 1) * chunkBlocks;
        // The stored sum serves only a chunk that lies wholly in the range. From 4000 to 9000 with
        // chunks of 4096, 96 lines are measured, one chunk is added whole, then 808 lines are
        // measured.
        if (block % chunkBlocks == 0 && chunkEnd <= to && chunkEnd <= endKept) {
            count += chunk.characters[static_cast<std::size_t>(band - 1)];  // the whole chunk at once
            block = chunkEnd;
            continue;
        }
        for (const std::uint64_t stop = std::min(to, chunkEnd); block < stop; ++block)
            count += lineLength(chunk.level(place(block, band)));
    }
    return count;
}

std::uint64_t LevelHistory::blockAtCharacter(int band, std::uint64_t from, std::uint64_t to,
                                             std::uint64_t characters) const
{
    std::uint64_t block = from;
    while (block < to) {
        const Chunk& chunk = chunkOf(block);
        const std::uint64_t chunkEnd = (block / chunkBlocks + 1) * chunkBlocks;
        const std::uint64_t whole = chunk.characters[static_cast<std::size_t>(band - 1)];
        // A sum equal to what is left also skips the chunk, as the character sought is then the
        // first of the next one.
        if (block % chunkBlocks == 0 && chunkEnd <= to && chunkEnd <= endKept && whole <= characters) {
            characters -= whole;
            block = chunkEnd;
            continue;
        }
        for (const std::uint64_t stop = std::min(to, chunkEnd); block < stop; ++block) {
            const std::uint64_t length = lineLength(chunk.level(place(block, band)));
            // A line end belongs to its own line: with levels 5 and 12, counts 0 and 1 give the
            // first block, 2 to 4 the second.
            if (characters < length)
                return block;
            characters -= length;
        }
    }
    return to;
}

std::size_t LevelHistory::bytes() const
{
    std::size_t total = 0;
    for (const auto& chunk : chunks)
        total += sizeof(Chunk) + chunk->levels.capacity() + chunk->large.capacity() * sizeof(chunk->large.front());
    return total;
}

// Shared ownership keeps the full chunks alive for the snapshot after the history drops them, so
// at most one chunk is copied.
LevelHistory::Snapshot LevelHistory::snapshot() const
{
    Snapshot frozen;
    frozen.chunkBlocks = chunkBlocks;
    frozen.firstKept = firstKept;
    frozen.endKept = endKept;
    frozen.chunks.reserve(chunks.size());
    for (const auto& chunk : chunks)
        frozen.chunks.push_back(chunk);
    // The chunk being filled goes on changing: the snapshot takes a copy of it.
    if (!chunks.empty() && endKept % chunkBlocks != 0)
        frozen.chunks.back() = std::make_shared<const Chunk>(*chunks.back());
    return frozen;
}

// The block must lie in first() .. end() - 1; a chunk that was leaving is not part of the
// snapshot.
tessaril::BandLevels LevelHistory::Snapshot::levels(std::uint64_t block) const
{
    const Chunk& chunk = *chunks[static_cast<std::size_t>((block - firstKept) / chunkBlocks)];
    const std::uint64_t at = (block % chunkBlocks) * tessaril::BandCount;
    tessaril::BandLevels row;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        row[k] = chunk.level(at + static_cast<std::uint64_t>(k - 1));
    return row;
}
