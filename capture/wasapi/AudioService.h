#pragma once

#include "ComPointer.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <memory>
#include <string>

namespace tessaril {

// What the recording and the watch ask of Windows' audio service before they talk to an
// endpoint or a client: the endpoint enumerator, whether one program's sound can be recorded
// here, a client recording one program, a process's program name and the process that
// started it. The real service by
// default; tests hand in one that answers as a machine they describe would.
class AudioService {
public:
    virtual ~AudioService() = default;

    // A new endpoint enumerator; the failure when the audio service cannot make one.
    virtual HRESULT makeEnumerator(ComPointer<IMMDeviceEnumerator>& enumerator) = 0;
    // Why this system cannot record one program's sound alone, in a user's words; empty when
    // it can (process loopback: Windows 10 version 2004 and later).
    virtual std::string processLoopbackMissing() = 0;
    // A new, uninitialised client that records what process `pid` and its children play; the
    // failure when Windows refuses it or does not answer within the service's time limit.
    virtual HRESULT activateProcessLoopback(DWORD pid, ComPointer<IAudioClient>& client) = 0;
    // The program process `pid` runs, as its executable's name without the folder and
    // ".exe"; empty when the process is gone or may not be asked.
    virtual std::string programName(DWORD pid) = 0;
    // The process that started process `pid`, while it still runs; 0 when it has ended (its id
    // may be another's by now), or Windows does not let us ask.
    virtual DWORD parentOf(DWORD pid) = 0;
};

// Windows' own.
std::shared_ptr<AudioService> windowsAudioService();

}  // namespace tessaril
