// Windows only: see RunningMark.h.
#include "RunningMark.h"

#include <windows.h>

#include <sddl.h>

#include <string>

namespace tessaril {

namespace {

// Every user's copy may open the global mark: made with the default security, a second user's
// copy is refused it and the installer, run by that user, sees only the first user's.
constexpr const wchar_t* EveryoneMayOpen = L"D:(A;;GA;;;WD)(A;;GA;;;AN)";

void* holdMutex(const char* space, bool shared)
{
    // Held, not owned: only its existence counts, so nothing waits on it. A second Tessaril
    // opens the same mutex and holds it too.
    const std::string name = std::string(space) + TESSARIL_RUNNING_MARK;
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (shared
        && ConvertStringSecurityDescriptorToSecurityDescriptorW(EveryoneMayOpen, SDDL_REVISION_1, &descriptor, nullptr))
        attributes.lpSecurityDescriptor = descriptor;
    void* mark = CreateMutexA(&attributes, FALSE, name.c_str());
    if (descriptor)
        LocalFree(descriptor);
    return mark;
}

}  // namespace

RunningMark::RunningMark() : session(holdMutex("Local\\", false)), global(holdMutex("Global\\", true)) {}

RunningMark::~RunningMark()
{
    if (global)
        CloseHandle(global);
    if (session)
        CloseHandle(session);
}

}  // namespace tessaril
