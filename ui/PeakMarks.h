#pragma once

#include "BandTable.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

class LevelHistory;

// Where the meters' peak marks are, as a function of time: each band's mark stands at the
// highest level of the blocks that came in the last HoldMs, clamped to the meters' range as a
// meter is; once that block is older, the mark falls one step at each of the meters' fall ticks
// (MeterStepper), down to the highest level still that recent. A block higher than the mark
// lifts it at once.
//
// The levels are read from the history as the blocks come; only when each came is kept here.
// As with the meters, where the marks are follows from the blocks and the time passed, however
// often it is worked out.
class PeakMarks {
public:
    static constexpr std::int64_t HoldMs = 1500;

    // Marks of meters ranging `minimum`..`maximum` over `history` (not owned; outlives this),
    // all at `minimum` at time `nowMs`.
    PeakMarks(const LevelHistory& history, int minimum, int maximum, std::int64_t nowMs);

    // The history's newest block came at `nowMs` (not before the last time given).
    void blockAdded(std::int64_t nowMs);
    // Brings the marks to `nowMs` (not before the last time given).
    void catchUp(std::int64_t nowMs);

    // Band 1..20's mark at the time brought to.
    int mark(int band) const { return bands[static_cast<std::size_t>(band - 1)].mark; }
    // Whether a mark is still on its way down: the next fall tick moves it.
    bool falling() const;
    // When a mark not yet falling next moves, as the block that holds it up grows too old; none
    // if no mark will move without a new block.
    std::optional<std::int64_t> nextMove() const;

private:
    struct Recent {
        std::int64_t lastMs;  // the last moment the block is recent
        int level;            // its level, clamped
    };
    struct Band {
        int mark = 0;
        // The blocks that may yet hold the mark up, their levels falling and their ages rising
        // from the front: the front is the highest recent level.
        std::deque<Recent> recent;
    };
    int heldAt(const Band& band) const;

    const LevelHistory& history;
    int minimum;
    int maximum;
    std::array<Band, tessaril::BandCount> bands;
    std::int64_t steppedTo;
};
