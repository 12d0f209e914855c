#pragma once

namespace tessaril {

// How a sound file is read into the 8-bit mono the bands are computed on.
struct ReadOptions {
    int channel = 0;       // 1..channels to take that channel alone, 0 to average them all
    bool resample = true;  // false refuses sound at rates other than 44,100 Hz
};

} // namespace tessaril
