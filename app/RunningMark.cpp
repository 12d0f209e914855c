// Windows only: see RunningMark.h.
#include "RunningMark.h"

#include <windows.h>

#include <string>

namespace tessaril {

namespace {

void* holdMutex(const char* space)
{
    // Held, not owned: only its existence counts, so nothing waits on it. A second Tessaril
    // opens the same mutex and holds it too.
    const std::string name = std::string(space) + TESSARIL_RUNNING_MARK;
    return CreateMutexA(nullptr, FALSE, name.c_str());
}

}  // namespace

RunningMark::RunningMark() : session(holdMutex("Local\\")), global(holdMutex("Global\\")) {}

RunningMark::~RunningMark()
{
    if (global)
        CloseHandle(global);
    if (session)
        CloseHandle(session);
}

}  // namespace tessaril
