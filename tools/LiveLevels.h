#pragma once

#include "CommandLine.h"

namespace tessaril {

// --live: records with the display's own capture (the default input, what is played, or a
// source picked by name, followed and recovered as the window does) and prints every block's
// levels as soon as it is analysed, a line a block, flushed at once. Runs until a stop signal,
// a failed write or --blocks; returns the exit status.
int printLiveLevels(const CommandLine& commandLine);

} // namespace tessaril
