#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds since the soak began, one clock for the feeder's thread and the window's.
inline std::int64_t soakMs()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
