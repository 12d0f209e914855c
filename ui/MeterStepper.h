#pragma once

#include <cstdint>

// The meters' two ticks as a function of time. On a steady level a meter above it falls one
// step at every fall tick and one below it rises one step at every rise tick, never past the
// level and never out of its range. The ticks lie on one grid of a millisecond clock: a fall
// at every multiple of FallIntervalMs, a rise at every multiple of RiseIntervalMs, so every
// rise comes with a fall, as when one wake-up of the program served both. Where a meter is at
// any moment thus follows from where it was, the levels since and the time passed, however
// often it is worked out: tick by tick, once a frame, or once after an hour out of sight.
class MeterStepper {
public:
    static constexpr int FallIntervalMs = 5;
    static constexpr int RiseIntervalMs = 10;

    struct Ticks {
        std::int64_t falls = 0;
        std::int64_t rises = 0;
        bool operator==(const Ticks&) const = default;
    };

    // The ticks of the grid after `fromMs`, up to and including `toMs`.
    static Ticks ticksBetween(std::int64_t fromMs, std::int64_t toMs);

    // Where a meter at `value` comes after `ticks` on the steady `level`. On one level a meter
    // moves one way only and stops at the level (or the end of its range short of it), so it
    // does not matter in which order the falls and rises came.
    static int stepped(int value, int level, Ticks ticks, int minimum, int maximum);

    // Whether ticks of that kind would still move a meter at `value` on `level`.
    static bool fallsMove(int value, int level, int minimum);
    static bool risesMove(int value, int level, int maximum);
};
