#pragma once

namespace tessaril::ExitStatus {

// How a run of tessaril-analyze ended, as its exit status says.
inline constexpr int Done = 0;
inline constexpr int InputFailed = 1;   // an input missing, not sound, damaged or empty
inline constexpr int OutputFailed = 1;  // standard output could not be written
inline constexpr int UsageWrong = 2;
inline constexpr int SignalBase = 128;  // plus the number of the signal that ended the run

} // namespace tessaril::ExitStatus
