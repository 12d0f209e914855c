#pragma once

#include "AudioService.h"

#include <string>
#include <vector>

namespace tessaril {

// One program's audio session on an output: what the volume mixer shows as a program.
struct PlayingSession {
    DWORD pid = 0;
    std::string program;  // its executable's name without ".exe": the name a choice keeps
    std::string shown;    // the session's own name where it has one, else `program`
    bool active = false;  // sound is going through it now
};

// The sessions of the programs that play on the active outputs, in the order Windows lists
// them: neither Windows' own system sounds, nor this program, nor sessions that ended.
struct PlayingSessions {
    // The audio service's failure when it could list the sessions of no output at all (wine
    // has no session enumerator); S_OK with no sessions where there is simply no output.
    HRESULT result = S_OK;
    std::vector<PlayingSession> sessions;
};

PlayingSessions playingSessions(IMMDeviceEnumerator* enumerator, AudioService& service);

}  // namespace tessaril
