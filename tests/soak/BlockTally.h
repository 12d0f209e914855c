#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

// What the window did with the sound, counted on its own thread: the blocks it logged (and
// when), those that logged no level at all, and the input's lost and started reports.
class BlockTally {
public:
    void blockLogged(std::int64_t ms, bool silent)
    {
        times.push_back(ms);
        if (silent)
            ++silentBlocks;
        ++loggedBlocks;
    }
    void recordingLost(std::int64_t ms) { lostTimes.push_back(ms); }
    void recordingStarted(std::int64_t ms) { startedTimes.push_back(ms); }

    const std::atomic<long>& logged() const { return loggedBlocks; }
    long silent() const { return silentBlocks; }
    std::int64_t lastLoggedMs() const { return times.empty() ? -1 : times.back(); }
    // Blocks logged after `ms`.
    long loggedAfter(std::int64_t ms) const
    {
        return static_cast<long>(times.end() - std::upper_bound(times.begin(), times.end(), ms));
    }
    // The first block logged after `ms`, or -1.
    std::int64_t firstLoggedAfter(std::int64_t ms) const
    {
        const auto it = std::upper_bound(times.begin(), times.end(), ms);
        return it == times.end() ? -1 : *it;
    }
    // The longest stretch without a logged block within [from, to].
    std::int64_t longestSilence(std::int64_t from, std::int64_t to) const
    {
        std::int64_t previous = from, longest = 0;
        for (auto it = std::upper_bound(times.begin(), times.end(), from); it != times.end() && *it <= to; ++it) {
            longest = std::max(longest, *it - previous);
            previous = *it;
        }
        return std::max(longest, to - previous);
    }
    int lostBetween(std::int64_t from, std::int64_t to) const { return countBetween(lostTimes, from, to); }
    int startedBetween(std::int64_t from, std::int64_t to) const { return countBetween(startedTimes, from, to); }

private:
    static int countBetween(const std::vector<std::int64_t>& v, std::int64_t from, std::int64_t to)
    {
        return static_cast<int>(
            std::count_if(v.begin(), v.end(), [&](std::int64_t t) { return t >= from && t <= to; }));
    }

    std::atomic<long> loggedBlocks{0};  // read by the feeder's thread
    long silentBlocks = 0;
    std::vector<std::int64_t> times;  // soakMs() of every logged block, in order
    std::vector<std::int64_t> lostTimes;
    std::vector<std::int64_t> startedTimes;
};
