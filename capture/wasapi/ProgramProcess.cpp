/*
 * Chooses the process to record by taking each session of the program to the top of its process
 * tree and ranking those tops in one pass over the sessions.
 */
#include "ProgramProcess.h"

#include "ProgramName.h"

namespace tessaril {

namespace {

// Longer than any real program's chain of its own processes; a chain of ids that loops back
// (ids reused) ends there.
constexpr int MaxTreeDepth = 32;

}  // namespace

DWORD programTreeTop(DWORD pid, const std::string& program, AudioService& service)
{
    DWORD top = pid;
    for (int depth = 0; depth < MaxTreeDepth; ++depth) {
        const DWORD parent = service.parentOf(top);
        // An unnamed parent ends the climb too, unless `program` matches an empty name.
        if (parent == 0 || parent == top || !sameProgram(service.programName(parent), program))
            break;
        top = parent;
    }
    return top;
}

std::optional<DWORD> processToRecord(const PlayingSessions& found, const std::string& program, DWORD recorded,
                                     AudioService& service)
{
    std::optional<DWORD> first;
    std::optional<DWORD> playing;
    bool recordedListed = false;
    for (const PlayingSession& session : found.sessions) {
        if (!sameProgram(session.program, program))
            continue;
        const DWORD top = programTreeTop(session.pid, program, service);
        // Returns even if another tree seen earlier plays, so a recording does not jump between
        // trees that both play.
        if (top == recorded && session.active)
            return recorded;
        recordedListed = recordedListed || top == recorded;
        if (!first)
            first = top;
        if (session.active && !playing)
            playing = top;
    }
    if (playing)
        return playing;
    // With 40 recorded and quiet, a playing 70 was returned above; if 70 is quiet too, 40 stays,
    // even when 70 is listed first.
    return recordedListed ? std::optional<DWORD>(recorded) : first;
}

}  // namespace tessaril
