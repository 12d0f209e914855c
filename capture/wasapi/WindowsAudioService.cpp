#include "WindowsAudioService.h"

#include "ActivationHandler.h"
#include "WideText.h"

#include <winternl.h>

#include <cwctype>
#include <string>

namespace tessaril {

namespace {

// The first Windows with process loopback: Windows 10 version 2004.
constexpr DWORD ProcessLoopbackBuild = 19041;

// The activation of a process loopback client, as Microsoft documents it
// (audioclientactivationparams.h, which mingw-w64 does not have yet).
constexpr wchar_t ProcessLoopbackDevice[] = L"VAD\\Process_Loopback";
enum ActivationType : int { ProcessLoopbackActivation = 1 };
enum LoopbackMode : int { IncludeTargetProcessTree = 0 };
struct ActivationParameters {
    ActivationType type;
    DWORD targetProcessId;
    LoopbackMode mode;
};

// Windows' own version: GetVersionEx answers what the program's manifest claims.
std::optional<OSVERSIONINFOW> windowsVersion()
{
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get =
        ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!get || get(&version) != 0)
        return std::nullopt;
    return version;
}

// When process `process` was started; none when Windows does not say.
std::optional<ULONGLONG> startOf(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

std::shared_ptr<AudioService> windowsAudioService()
{
    return std::make_shared<WindowsAudioService>();
}

HRESULT WindowsAudioService::makeEnumerator(ComPointer<IMMDeviceEnumerator>& enumerator)
{
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                            enumerator.putVoid());
}

void WindowsAudioService::lookUp()
{
    if (missing)
        return;
    const std::optional<OSVERSIONINFOW> version = windowsVersion();
    const bool recent = version
                        && (version->dwMajorVersion > 10
                            || (version->dwMajorVersion == 10 && version->dwBuildNumber >= ProcessLoopbackBuild));
    if (!recent) {
        missing = "This version of Windows cannot record one program's sound alone: that needs Windows 10 "
                  "version 2004 or later.";
        return;
    }
    // Kept loaded for the program's life: clients made through it live in it.
    const HMODULE mmdevapi = LoadLibraryW(L"mmdevapi.dll");
    if (mmdevapi)
        activate = reinterpret_cast<Activate>(
            reinterpret_cast<void (*)()>(GetProcAddress(mmdevapi, "ActivateAudioInterfaceAsync")));
    missing = activate ? "" : "This Windows cannot record one program's sound alone: its audio service has no way to.";
}

std::string WindowsAudioService::processLoopbackMissing()
{
    const std::lock_guard<std::mutex> hold(lock);
    lookUp();
    return *missing;
}

HRESULT WindowsAudioService::activateProcessLoopback(DWORD pid, ComPointer<IAudioClient>& client)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        lookUp();
    }
    if (!activate)
        return E_NOTIMPL;
    ActivationParameters parameters{ProcessLoopbackActivation, pid, IncludeTargetProcessTree};
    PROPVARIANT asked{};
    asked.vt = VT_BLOB;
    asked.blob.cbSize = sizeof parameters;
    asked.blob.pBlobData = reinterpret_cast<BYTE*>(&parameters);
    ActivationHandler* handler = ActivationHandler::make();
    if (!handler)
        return HRESULT_FROM_WIN32(GetLastError());
    ComPointer<IActivateAudioInterfaceAsyncOperation> operation;
    HRESULT result = activate(ProcessLoopbackDevice, __uuidof(IAudioClient), &asked, handler, operation.put());
    if (SUCCEEDED(result))
        result = handler->wait(ActivationMs, client);
    handler->Release();  // Windows holds its own reference while it may still call it
    return result;
}

std::string WindowsAudioService::programName(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    if (!named)
        return {};
    std::wstring name(path, length);
    name.erase(0, name.find_last_of(L"\\/") + 1);  // npos + 1: no folder
    constexpr std::wstring_view Exe = L".exe";
    if (name.size() > Exe.size()) {
        std::wstring tail = name.substr(name.size() - Exe.size());
        for (wchar_t& c : tail)
            c = static_cast<wchar_t>(std::towlower(c));
        if (tail == Exe)
            name.resize(name.size() - Exe.size());
    }
    return utf8(name.c_str());
}

DWORD WindowsAudioService::parentOf(DWORD pid)
{
    // The id of the process that started it, as ntdll keeps it (the documented fields of
    // ProcessBasicInformation); checked against the start of the process now under that id.
    using Query = LONG(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto query =
        ntdll
            ? reinterpret_cast<Query>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationProcess")))
            : nullptr;
    const HANDLE child = query ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
    if (!child)
        return 0;
    PROCESS_BASIC_INFORMATION basic{};
    ULONG length = 0;
    const bool asked = query(child, ProcessBasicInformation, &basic, sizeof basic, &length) >= 0;
    const std::optional<ULONGLONG> childStart = startOf(child);
    CloseHandle(child);
    const DWORD parentId = asked ? static_cast<DWORD>(basic.InheritedFromUniqueProcessId) : 0;
    const HANDLE parent = parentId ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parentId) : nullptr;
    if (!parent)
        return 0;  // ended, or not ours to ask
    const std::optional<ULONGLONG> parentStart = startOf(parent);
    CloseHandle(parent);
    // A process that started after the child is not its parent: the parent ended and its id
    // was given to another.
    return childStart && parentStart && *parentStart <= *childStart ? parentId : 0;
}

}  // namespace tessaril
