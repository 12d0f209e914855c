#pragma once

#include "AudioService.h"
#include "PlayingSessions.h"

#include <optional>
#include <string>

namespace tessaril {

// The top of the tree of processes of `program` that `pid` belongs to: up through the processes
// that started it, as long as they run the same program and Windows lets us ask. A program
// that plays from helper processes (a browser's audio process, a chat program's call window)
// is heard whole there, since process loopback records a process with every process it
// started.
DWORD programTreeTop(DWORD pid, const std::string& program, AudioService& service);

// The process to record for `program`, of the trees whose sessions carry its name: the one
// recorded (`recorded`) while a session in it plays; else a tree where one plays now; else the
// one recorded while any session in it is still listed; else the first. None while no session
// carries the name.
std::optional<DWORD> processToRecord(const PlayingSessions& found, const std::string& program, DWORD recorded,
                                     AudioService& service);

}  // namespace tessaril
