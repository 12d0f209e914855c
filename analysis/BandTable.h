#pragma once

#include "BandSpec.h"

#include <array>
#include <cstddef>

namespace tessaril {

inline constexpr int BandCount = 20;
inline constexpr int SampleRate = 44100;         // Hz; fixed in the correlation, not read from the capture
inline constexpr std::size_t BlockSamples = 4410; // one block: 100 ms of sound
inline constexpr int BlocksPerSecond = SampleRate / static_cast<int>(BlockSamples);
static_assert(BlocksPerSecond * static_cast<int>(BlockSamples) == SampleRate, "a block is an exact part of a second");
inline constexpr int ZeroLine = 128;  // the unsigned 8-bit sample of silence
inline constexpr std::size_t AnalysedSamples = 4100; // the longest window; the rest of a block is never read

// The twenty bands, exactly as tuned. Bands 1-14 span about six periods; the high
// bands span longer windows, and band 15 (4 kHz) deliberately shares band 13's length.
inline constexpr std::array<BandSpec, BandCount> BandTable{{
    {1, 64, 4100, 4099, 110, "64Hz"},
    {2, 125, 2117, 2116, 110, "125Hz"},
    {3, 180, 1470, 1469, 110, "180Hz"},
    {4, 250, 1058, 1057, 90, "250Hz"},
    {5, 360, 735, 734, 90, "360Hz"},
    {6, 500, 529, 528, 90, "500Hz"},
    {7, 630, 420, 419, 90, "630Hz"},
    {8, 800, 331, 330, 90, "800Hz"},
    {9, 1000, 265, 264, 90, "1KHz"},
    {10, 1200, 220, 219, 80, "1,2KHz"},
    {11, 1600, 165, 164, 80, "1,6KHz"},
    {12, 2000, 132, 131, 80, "2KHz"},
    {13, 2500, 106, 105, 80, "2,5KHz"},
    {14, 3200, 83, 82, 80, "3,2KHz"},
    {15, 4000, 106, 105, 80, "4KHz"},
    {16, 6300, 67, 66, 80, "6,3KHz"},
    {17, 8000, 53, 52, 70, "8KHz"},
    {18, 10000, 42, 41, 70, "10KHz"},
    {19, 12000, 35, 34, 70, "12KHz"},
    {20, 16000, 30, 29, 70, "16KHz"},
}};

// The row of band 1..20.
constexpr const BandSpec& bandSpec(int band) { return BandTable[static_cast<std::size_t>(band - 1)]; }

} // namespace tessaril
