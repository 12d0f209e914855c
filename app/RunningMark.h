#pragma once

namespace tessaril {

// Windows only (built into the Windows program alone): while Tessaril runs it holds a named
// mutex, TESSARIL_RUNNING_MARK, in its own session's namespace and in the global one, so that
// the installer and the uninstaller, which look for it, refuse to replace or remove files
// that the program has open, in this session or another user's. Windows drops the mutexes
// with the process, however it ends.
class RunningMark {
public:
    RunningMark();
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    void* session = nullptr;  // HANDLE, owned; null if Windows refused it
    void* global = nullptr;   // HANDLE, owned; null if Windows refused it
};

}  // namespace tessaril
