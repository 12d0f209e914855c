// Windows only: see RunningMark.h.
#include "RunningMark.h"

#include <windows.h>

#include <sddl.h>

namespace tessaril {

namespace {

// Every user's copy may open the global mark: made with the default security, a second user's
// copy is refused it and the installer, run by that user, sees only the first user's. The low
// integrity label lets a copy of any integrity level hold a mark that another made: a mark
// made by an elevated copy is otherwise labelled high, and closed to every copy that is not.
constexpr const wchar_t* EveryoneMayOpen = L"D:(A;;GA;;;WD)(A;;GA;;;AN)S:(ML;;NW;;;LW)";
constexpr const wchar_t* EveryLevelMayOpen = L"S:(ML;;NW;;;LW)";  // and the user's own default access

void* holdMutex(const wchar_t* name, const wchar_t* security)
{
    // Held, not owned: only its existence counts, so nothing waits on it, and it is opened for
    // nothing more than that (SYNCHRONIZE), which a mark made by any copy grants. A second
    // Tessaril opens the same mutex and holds it too.
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1, &descriptor, nullptr))
        attributes.lpSecurityDescriptor = descriptor;
    void* mark = CreateMutexExW(&attributes, name, 0, SYNCHRONIZE);
    if (descriptor)
        LocalFree(descriptor);
    return mark;
}

}  // namespace

RunningMark::RunningMark()
    : session(holdMutex(L"Local\\" TESSARIL_RUNNING_MARK, EveryLevelMayOpen)),
      global(holdMutex(L"Global\\" TESSARIL_RUNNING_MARK, EveryoneMayOpen))
{
}

RunningMark::~RunningMark()
{
    if (global)
        CloseHandle(global);
    if (session)
        CloseHandle(session);
}

}  // namespace tessaril
