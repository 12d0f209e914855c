#pragma once

#include "Trouble.h"

namespace tessaril {

// What a libpulse error code (PA_ERR_*) means to a user who hears nothing.
Trouble pulseTrouble(int error);

}  // namespace tessaril
