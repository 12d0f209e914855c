#pragma once

#include "AudioService.h"

#include <mutex>
#include <optional>

namespace tessaril {

// The audio service of the Windows the program runs on. Process loopback is looked up at run
// time (the version, and ActivateAudioInterfaceAsync in mmdevapi.dll), so that the program
// still starts where it does not exist.
class WindowsAudioService final : public AudioService {
public:
    // An activation Windows has not answered by then is given up.
    static constexpr DWORD ActivationMs = 2000;

    HRESULT makeEnumerator(ComPointer<IMMDeviceEnumerator>& enumerator) override;
    std::string processLoopbackMissing() override;
    HRESULT activateProcessLoopback(DWORD pid, ComPointer<IAudioClient>& client) override;
    std::string programName(DWORD pid) override;
    DWORD parentOf(DWORD pid) override;

private:
    using Activate = HRESULT(WINAPI*)(LPCWSTR path, REFIID id, PROPVARIANT* parameters,
                                      IActivateAudioInterfaceCompletionHandler* handler,
                                      IActivateAudioInterfaceAsyncOperation** operation);

    void lookUp();

    std::mutex lock;
    std::optional<std::string> missing;  // looked up once
    Activate activate = nullptr;
};

}  // namespace tessaril
