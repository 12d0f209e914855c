// Windows only: tells a test whether a running Tessaril holds its mark (app/RunningMark.cpp),
// looking for it as the installer does, or stands in for a copy of Tessaril the installer must
// see while it runs.
//
//   running_mark_probe            prints "session: held|free, global: held|free" and ends with
//                                 0 if both are held, 1 if neither is, 3 if only one is
//   running_mark_probe hold WHAT   holds WHAT until its standard input ends: "global" or
//                                 "local", one mark alone; "denied", a global mark the installer
//                                 may not open (another user's); "nothing", no mark at all, as
//                                 a copy of 0.1.0 (which held none) running as tessaril.exe
//   running_mark_probe label       prints the integrity label of each mark: "session: LEVEL,
//                                 global: LEVEL", each low, medium, high, none (unlabelled)
//                                 or free (no mark)
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool held(const char* space)
{
    const std::string name = std::string(space) + TESSARIL_RUNNING_MARK;
    HANDLE mark = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    if (mark) {
        CloseHandle(mark);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;  // another user's, there but closed to us
}

// Holds a mark made with the security descriptor `sddl` (none: the default) until standard
// input ends.
int hold(const char* space, const wchar_t* sddl)
{
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sddl && ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        attributes.lpSecurityDescriptor = descriptor;
    HANDLE mark = nullptr;
    if (space) {
        const std::string name = std::string(space) + TESSARIL_RUNNING_MARK;
        mark = CreateMutexA(&attributes, FALSE, name.c_str());
        if (!mark) {
            std::printf("cannot hold %s\n", name.c_str());
            return 1;
        }
    }
    std::printf("holding\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (mark)
        CloseHandle(mark);
    if (descriptor)
        LocalFree(descriptor);
    return 0;
}

// The integrity level a mark is labelled with.
const char* label(const char* space)
{
    const std::string name = std::string(space) + TESSARIL_RUNNING_MARK;
    HANDLE mark = OpenMutexA(READ_CONTROL, FALSE, name.c_str());
    if (!mark)
        return "free";
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const char* level = "none";
    if (GetSecurityInfo(mark, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, &acl,
                        &descriptor)
            == ERROR_SUCCESS
        && acl) {
        for (DWORD i = 0; i < acl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(acl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE)
                continue;
            const DWORD rid = *GetSidSubAuthority(&static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace)->SidStart, 0);
            level = rid <= SECURITY_MANDATORY_LOW_RID      ? "low"
                    : rid <= SECURITY_MANDATORY_MEDIUM_RID ? "medium"
                                                           : "high";
        }
    }
    if (descriptor)
        LocalFree(descriptor);
    CloseHandle(mark);
    return level;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        const std::string what = argv[2];
        if (what == "global")
            return hold("Global\\", nullptr);
        if (what == "local")
            return hold("Local\\", nullptr);
        if (what == "denied")
            return hold("Global\\", L"D:");  // an empty list: nobody else may open it
        if (what == "nothing")
            return hold(nullptr, nullptr);
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "label") == 0) {
        std::printf("session: %s, global: %s\n", label("Local\\"), label("Global\\"));
        return 0;
    }
    const bool session = held("Local\\");
    const bool global = held("Global\\");
    std::printf("session: %s, global: %s\n", session ? "held" : "free", global ? "held" : "free");
    if (session && global)
        return 0;
    return session || global ? 3 : 1;
}
