#pragma once

#include "LevelWriter.h"

#include <string>

namespace tessaril {

// Says something to the user on standard error, as "tessaril-analyze: MESSAGE".
void complain(const std::string& message);

// The exit status once a run that printed lines is over, with the write error said if there
// was one: a stop signal's, a reader gone away (as SIGPIPE), a failed write, or whether every
// input was read.
int endOfRun(LevelWriter& writer, bool allInputsRead);

}  // namespace tessaril
