#pragma once

#include "BandLevels.h"
#include "BandTable.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

// Every block's twenty levels since the window started, kept once: what the logs show, what the
// window saves, what a screen reader reads and what peak hold looks back on. Each block keeps its
// number, the count of blocks before it.
//
// A level takes one byte. A level has no bound of its own, but 8-bit sound cannot take one much
// past 370; the rare one of 255 or more is kept in full beside its block. The blocks are kept in
// chunks of ChunkBlocks, so that the history grows without ever copying what it holds; once it
// holds MaxBlocks, the oldest chunk goes as the next block comes. The blocks that went can still
// be read until the block after that comes, so that whatever shows them can let them go.
//
// Plain C++ and owned by one thread; a Snapshot of it can be read on another.
class LevelHistory {
    struct Chunk;

public:
    static constexpr std::uint64_t ChunkBlocks = 4096;  // about seven minutes of blocks
    static constexpr std::uint64_t DefaultMaxBlocks = 48 * 3600 * tessaril::BlocksPerSecond;  // two days

    // `maxBlocks` is rounded up to whole chunks of `chunkBlocks`.
    explicit LevelHistory(std::uint64_t maxBlocks = DefaultMaxBlocks, std::uint64_t chunkBlocks = ChunkBlocks);

    void add(const tessaril::BandLevels& levels);

    // The number of the oldest block kept, and one past the newest: first() .. end() - 1 are kept.
    std::uint64_t first() const { return firstKept; }
    std::uint64_t end() const { return endKept; }
    bool holds(std::uint64_t block) const { return block >= firstKept && block < endKept; }

    // The level of band 1..20 in a block that is kept.
    std::int32_t level(std::uint64_t block, int band) const;
    tessaril::BandLevels levels(std::uint64_t block) const;
    // The highest level of a band in the blocks from .. to - 1 (all kept); 0 for none.
    std::int32_t highest(int band, std::uint64_t from, std::uint64_t to) const;

    // A band's levels as lines of text: the characters of the blocks from .. to - 1, each level in
    // decimal and a line end.
    std::uint64_t lineCharacters(int band, std::uint64_t from, std::uint64_t to) const;
    // The block from `from` on whose line holds the character `characters` characters on (as
    // counted by lineCharacters from `from`); `to` if the count reaches past the block before it.
    std::uint64_t blockAtCharacter(int band, std::uint64_t from, std::uint64_t to, std::uint64_t characters) const;

    // The memory the levels take, in bytes.
    std::size_t bytes() const;

    // The blocks kept now, frozen: what another thread may read while this one goes on adding.
    class Snapshot {
    public:
        Snapshot() = default;
        std::uint64_t first() const { return firstKept; }
        std::uint64_t end() const { return endKept; }
        tessaril::BandLevels levels(std::uint64_t block) const;

    private:
        friend class LevelHistory;
        std::vector<std::shared_ptr<const Chunk>> chunks;  // from the one holding first() on
        std::uint64_t chunkBlocks = ChunkBlocks;
        std::uint64_t firstKept = 0;
        std::uint64_t endKept = 0;
    };
    Snapshot snapshot() const;

private:
    struct Chunk {
        explicit Chunk(std::uint64_t blocks) : levels(blocks * tessaril::BandCount) {}
        // One byte a level, block after block; Escape stands for a level kept in `large`.
        std::vector<std::uint8_t> levels;
        std::vector<std::pair<std::uint32_t, std::int32_t>> large;    // (place in `levels`, level), in order
        std::array<std::uint64_t, tessaril::BandCount> characters{};  // each band's line characters
        std::int32_t level(std::uint64_t place) const;
    };
    static constexpr std::uint8_t Escape = 255;

    const Chunk& chunkOf(std::uint64_t block) const;
    std::uint64_t place(std::uint64_t block, int band) const;

    std::uint64_t chunkBlocks;
    std::uint64_t maxChunks;
    std::deque<std::shared_ptr<Chunk>> chunks;  // the oldest first; the last one is being filled
    std::shared_ptr<Chunk> leaving;             // the chunk let go with the latest block, if any
    std::uint64_t firstKept = 0;
    std::uint64_t endKept = 0;
};
