#pragma once

#include <string>

namespace tessaril {

// How the program shows itself to the sound server: mixers list the recording under this
// name and icon, and remember the user's choice of input for it under the application id.
struct ClientIdentity {
    std::string applicationName;
    std::string applicationId;  // the desktop entry's id; also its icon's name
    std::string version;
    std::string streamName;  // what the recording is, in a mixer's list of recordings
};

}  // namespace tessaril
