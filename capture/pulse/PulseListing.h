#pragma once

#include "ListingWatch.h"
#include "PulseState.h"

namespace tessaril {

// What the server offers to record: its sources that are not monitors (the inputs), its sinks
// but the stand-in (the outputs, recorded through their monitors), and each program that has a
// playback stream, once, under the name ProgramName gives it. Each group in the order of the
// server's indexes; a device is shown by its description, else its name.
SourceListing listingOf(const PulseState& server);

}  // namespace tessaril
