#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The levels a log was given, kept by the same bound as its lines: at most `bound`, the oldest
// `chunk` dropped at once when the next would pass it. Each level keeps its number, the count
// of levels given before it, however many have been dropped since; in the window that is the
// number of the block it came from.
class LoggedLevels {
public:
    LoggedLevels(int bound, int chunk);

    void add(std::int32_t level);
    // Every level ever added.
    std::uint64_t given() const { return count; }
    // The number of the oldest level kept: first() .. given() - 1 are kept.
    std::uint64_t first() const { return count - kept; }
    // The level numbered `number`, one of those kept.
    std::int32_t at(std::uint64_t number) const;

private:
    std::vector<std::int32_t> ring;  // `bound` places, the kept levels from `oldest` on, wrapping
    std::size_t chunk;
    std::size_t oldest = 0;
    std::size_t kept = 0;
    std::uint64_t count = 0;
};
