/*
 * Lists the programs that have an audio session on the active outputs. playingSessions() walks the
 * outputs and appendSessions() adds the sessions of each to one shared vector, with program names
 * from the AudioService. There is one entry per session, so a program with several sessions
 * appears several times. An output that fails does not end the walk.
 */
#include "PlayingSessions.h"

#include "WideText.h"

#include <audiopolicy.h>

namespace tessaril {

namespace {

// A session's name for people; a name that points into a resource ("@%SystemRoot%\...,-202")
// is not one.
std::string displayName(IAudioSessionControl2* session)
{
    wchar_t* name = nullptr;
    if (FAILED(session->GetDisplayName(&name)) || !name)
        return {};
    std::string shown = takeUtf8(name);
    return shown.starts_with('@') ? std::string() : shown;
}

// Appends the sessions of one output; its failure when it has no session list.
HRESULT appendSessions(IMMDevice* device, AudioService& service, std::vector<PlayingSession>& into)
{
    ComPointer<IAudioSessionManager2> manager;
    HRESULT result = device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr, manager.putVoid());
    if (FAILED(result))
        return result;
    ComPointer<IAudioSessionEnumerator> sessions;
    result = manager->GetSessionEnumerator(sessions.put());
    if (FAILED(result))
        return result;
    int count = 0;
    result = sessions->GetCount(&count);
    if (FAILED(result))
        return result;
    // From here on a failure skips one session, not the output, so an output that returns a
    // failure has added nothing to `into`.
    const DWORD ourselves = GetCurrentProcessId();
    for (int i = 0; i < count; ++i) {
        ComPointer<IAudioSessionControl> control;
        ComPointer<IAudioSessionControl2> session;
        if (FAILED(sessions->GetSession(i, control.put()))
            || FAILED(control->QueryInterface(__uuidof(IAudioSessionControl2), session.putVoid())))
            continue;
        AudioSessionState state = AudioSessionStateExpired;
        DWORD pid = 0;
        // Compared with S_OK because the answer for an ordinary session is S_FALSE, which
        // SUCCEEDED would also accept.
        if (session->IsSystemSoundsSession() == S_OK || FAILED(session->GetState(&state))
            || state == AudioSessionStateExpired || FAILED(session->GetProcessId(&pid)) || pid == ourselves)
            continue;
        PlayingSession playing;
        playing.pid = pid;
        playing.program = service.programName(pid);
        if (playing.program.empty())
            continue;  // gone meanwhile, or not ours to ask
        playing.shown = displayName(session.get());
        if (playing.shown.empty())
            playing.shown = playing.program;
        // An inactive session is listed too, with `active` false; only expired ones were dropped
        // above.
        playing.active = state == AudioSessionStateActive;
        into.push_back(std::move(playing));
    }
    return S_OK;
}

}  // namespace

PlayingSessions playingSessions(IMMDeviceEnumerator* enumerator, AudioService& service)
{
    PlayingSessions found;
    ComPointer<IMMDeviceCollection> outputs;
    found.result = enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, outputs.put());
    UINT count = 0;
    if (SUCCEEDED(found.result))
        found.result = outputs->GetCount(&count);
    if (FAILED(found.result))
        return found;
    // Having no active output counts as an empty list, not as a failure.
    bool listed = count == 0;
    for (UINT i = 0; i < count; ++i) {
        ComPointer<IMMDevice> output;
        HRESULT result = outputs->Item(i, output.put());
        if (SUCCEEDED(result))
            result = appendSessions(output.get(), service, found.sessions);
        if (SUCCEEDED(result))
            listed = true;
        else
            found.result = result;
    }
    // One listed output is enough: if the second of three fails, its failure is replaced by S_OK
    // here. If all three fail, the last failure is returned.
    if (listed)
        found.result = S_OK;
    return found;
}

}  // namespace tessaril
