#include "WasapiTrouble.h"

#include <audioclient.h>

#include <array>
#include <cstdio>

namespace tessaril {

namespace {

struct Known {
    HRESULT result;
    const char* name;
    Trouble input;     // recording the microphone
    Trouble playback;  // recording what is played (loopback)
    Trouble program;   // recording one program (process loopback)
};

// E_NOTFOUND: GetDefaultAudioEndpoint when there is no endpoint of that kind; for one program,
// the activation of process loopback on a Windows that does not know its virtual device.
constexpr HRESULT NotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
constexpr Trouble Unsupported = Trouble::PlaybackUnsupported;

constexpr std::array<Known, 11> Table{{
    // The privacy switch; for one program, a process Windows will not let us listen to.
    {E_ACCESSDENIED, "E_ACCESSDENIED", Trouble::AccessDenied, Trouble::AccessDenied, Trouble::Other},
    {AUDCLNT_E_DEVICE_IN_USE, "AUDCLNT_E_DEVICE_IN_USE", Trouble::DeviceInUse, Trouble::DeviceInUse,
     Trouble::DeviceInUse},
    {AUDCLNT_E_DEVICE_INVALIDATED, "AUDCLNT_E_DEVICE_INVALIDATED", Trouble::NoDevice, Trouble::NoDevice,
     Trouble::NoDevice},
    {NotFound, "E_NOTFOUND", Trouble::NoDevice, Trouble::NoDevice, Unsupported},
    {AUDCLNT_E_SERVICE_NOT_RUNNING, "AUDCLNT_E_SERVICE_NOT_RUNNING", Trouble::NoServer, Trouble::NoServer,
     Trouble::NoServer},
    // The endpoint's device was unplugged, disabled or taken away (also wine's answer when the
    // sound server has no source at all).
    {AUDCLNT_E_ENDPOINT_CREATE_FAILED, "AUDCLNT_E_ENDPOINT_CREATE_FAILED", Trouble::NoDevice, Trouble::NoDevice,
     Trouble::NoDevice},
    // A driver (wine's) that cannot capture from a render endpoint.
    {AUDCLNT_E_WRONG_ENDPOINT_TYPE, "AUDCLNT_E_WRONG_ENDPOINT_TYPE", Trouble::Other, Unsupported, Unsupported},
    {AUDCLNT_E_UNSUPPORTED_FORMAT, "AUDCLNT_E_UNSUPPORTED_FORMAT", Trouble::Other, Trouble::Other, Trouble::Other},
    {E_FAIL, "E_FAIL", Trouble::Other, Trouble::Other, Trouble::Other},
    // An audio service without session lists or process loopback (wine's).
    {E_NOTIMPL, "E_NOTIMPL", Trouble::Other, Trouble::Other, Unsupported},
    {E_NOINTERFACE, "E_NOINTERFACE", Trouble::Other, Trouble::Other, Unsupported},
}};

const Known* find(HRESULT result)
{
    for (const Known& known : Table)
        if (known.result == result)
            return &known;
    return nullptr;
}

}  // namespace

Trouble wasapiTrouble(HRESULT result, SourceKind source)
{
    const Known* known = find(result);
    if (!known)
        return Trouble::Other;
    switch (source) {
    case SourceKind::Input:
        break;
    case SourceKind::Playback:
        return known->playback;
    case SourceKind::Program:
        return known->program;
    }
    return known->input;
}

std::string hresultText(HRESULT result)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
    const Known* known = find(result);
    return known ? std::string(known->name) + " (" + hex + ")" : std::string("HRESULT ") + hex;
}

bool serviceGone(HRESULT result)
{
    return result == AUDCLNT_E_SERVICE_NOT_RUNNING || result == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)
           || result == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) || result == CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace tessaril
