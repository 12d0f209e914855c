// Windows only: tells a test whether a running Tessaril holds its mark (app/RunningMark.cpp),
// looking for it as the installer does. Prints "session: held|free, global: held|free" and
// ends with 0 if both are held, 1 if neither is, 3 if only one is.
#include <windows.h>

#include <cstdio>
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

}  // namespace

int main()
{
    const bool session = held("Local\\");
    const bool global = held("Global\\");
    std::printf("session: %s, global: %s\n", session ? "held" : "free", global ? "held" : "free");
    if (session && global)
        return 0;
    return session || global ? 3 : 1;
}
