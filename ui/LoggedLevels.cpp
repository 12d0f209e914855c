/*
 * Keeps the newest levels in a fixed ring, addressed by running number.
 */
#include "LoggedLevels.h"

LoggedLevels::LoggedLevels(int bound, int chunk)
    : ring(static_cast<std::size_t>(bound)), chunk(static_cast<std::size_t>(chunk))
{
}

void LoggedLevels::add(std::int32_t level)
{
    // With bound 5 and chunk 2, the sixth level moves oldest to 2, cuts kept to 3 and lands in
    // place 0.
    if (kept >= ring.size()) {
        oldest = (oldest + chunk) % ring.size();
        kept -= chunk;
    }
    ring[(oldest + kept) % ring.size()] = level;
    ++kept;
    ++count;
}

std::int32_t LoggedLevels::at(std::uint64_t number) const
{
    return ring[(oldest + static_cast<std::size_t>(number - first())) % ring.size()];
}
