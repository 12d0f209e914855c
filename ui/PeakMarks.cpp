#include "PeakMarks.h"

#include "LevelHistory.h"
#include "MeterStepper.h"

#include <algorithm>

PeakMarks::PeakMarks(const LevelHistory& history, int minimum, int maximum, std::int64_t nowMs)
    : history(history), minimum(minimum), maximum(std::max(minimum, maximum)), steppedTo(nowMs)
{
    for (Band& band : bands)
        band.mark = minimum;
}

void PeakMarks::blockAdded(std::int64_t nowMs)
{
    catchUp(nowMs);
    if (history.end() == history.first())
        return;
    const std::uint64_t block = history.end() - 1;
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        Band& band = bands[static_cast<std::size_t>(k - 1)];
        const int level = std::clamp(history.level(block, k), minimum, maximum);
        // A block as high as one before it holds the mark up for longer: the older one no longer counts.
        while (!band.recent.empty() && band.recent.back().level <= level)
            band.recent.pop_back();
        band.recent.push_back({nowMs + HoldMs - 1, level});
        band.mark = std::max(band.mark, level);
    }
}

void PeakMarks::catchUp(std::int64_t nowMs)
{
    if (nowMs <= steppedTo)
        return;
    for (Band& band : bands) {
        // Stretches of time in which the highest recent level stays the same: the mark falls
        // towards it at the fall ticks of each stretch.
        std::int64_t at = steppedTo;
        for (;;) {
            while (!band.recent.empty() && band.recent.front().lastMs <= at)
                band.recent.pop_front();
            const int held = band.recent.empty() ? minimum : band.recent.front().level;
            const std::int64_t until = band.recent.empty() ? nowMs : std::min(nowMs, band.recent.front().lastMs);
            const std::int64_t falls = MeterStepper::ticksBetween(at, until).falls;
            band.mark = static_cast<int>(std::max<std::int64_t>(held, band.mark - falls));
            at = until;
            if (at >= nowMs)
                break;
        }
    }
    steppedTo = nowMs;
}

int PeakMarks::heldAt(const Band& band) const
{
    return band.recent.empty() || band.recent.front().lastMs < steppedTo ? minimum : band.recent.front().level;
}

bool PeakMarks::falling() const
{
    return std::any_of(bands.begin(), bands.end(), [this](const Band& band) { return band.mark > heldAt(band); });
}

std::optional<std::int64_t> PeakMarks::nextMove() const
{
    std::optional<std::int64_t> next;
    for (const Band& band : bands) {
        if (band.recent.empty() || band.mark > heldAt(band))
            continue;
        // Held by the front block until its last moment; after it, the next block or nothing.
        const int after = band.recent.size() > 1 ? band.recent[1].level : minimum;
        if (after >= band.mark)
            continue;
        // The first fall tick after the front block's last moment.
        const std::int64_t last = band.recent.front().lastMs;
        const std::int64_t tick =
            last + MeterStepper::FallIntervalMs
            - ((last % MeterStepper::FallIntervalMs) + MeterStepper::FallIntervalMs) % MeterStepper::FallIntervalMs;
        next = next ? std::min(*next, tick) : tick;
    }
    return next;
}
