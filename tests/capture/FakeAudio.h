#pragma once

// A machine's audio as WASAPI shows it, made up by a test: endpoints that accept or refuse
// formats and hand out the packets they are given, the programs playing on them, and an audio
// service that activates process loopback clients, or refuses to. The recording's thread calls
// them while the test changes them: every call holds one lock.

#include "AudioService.h"
#include "ComObject.h"

#include <audioclient.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <propidl.h>
#include <propsys.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fake {

inline std::recursive_mutex& lock()
{
    static std::recursive_mutex held;
    return held;
}
using Hold = std::lock_guard<std::recursive_mutex>;

// A format as the fake saw it asked for; an extensible one by the tag of its subformat.
struct Asked {
    WORD tag;
    WORD bits;
    WORD channels;
    DWORD rate;
    bool extensible = false;
    bool operator==(const Asked&) const = default;
};
const Asked Pcm8{WAVE_FORMAT_PCM, 8, 1, 44100};
const Asked Pcm16{WAVE_FORMAT_PCM, 16, 1, 44100};
const Asked Float44{WAVE_FORMAT_IEEE_FLOAT, 32, 1, 44100};
// What the programs that record one program ask its process loopback client for.
inline Asked floatStereo(DWORD rate)
{
    return {WAVE_FORMAT_IEEE_FLOAT, 32, 2, rate, true};
}
const Asked Pcm16Stereo44{WAVE_FORMAT_PCM, 16, 2, 44100};
// A mix that is the recording format itself: the packets are the bytes recorded.
const Asked Mix8{WAVE_FORMAT_PCM, 8, 1, 44100};

struct Packet {
    std::vector<std::uint8_t> data;
    UINT32 frames;
    DWORD flags;
};

// One program's session on an output.
struct Session {
    DWORD pid;
    std::wstring displayName;
    AudioSessionState state = AudioSessionStateActive;
    bool systemSounds = false;
};

// The fakes a test does not keep are COM objects counted the usual way (ComObject): made with
// one reference, on the heap, and deleted with their last Release().
using tessaril::ComObject;

class SessionControl final : public ComObject<IAudioSessionControl2> {
public:
    explicit SessionControl(Session session) : session(std::move(session)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!IsEqualIID(iid, __uuidof(IAudioSessionControl)))
            return ComObject::QueryInterface(iid, object);
        *object = static_cast<IAudioSessionControl2*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* state) override
    {
        *state = session.state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR* name) override
    {
        const std::size_t bytes = (session.displayName.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(*name, session.displayName.c_str(), bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterAudioSessionNotification(IAudioSessionEvents*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterAudioSessionNotification(IAudioSessionEvents*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* pid) override
    {
        *pid = session.pid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsSystemSoundsSession() override { return session.systemSounds ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDuckingPreference(WINBOOL) override { return E_NOTIMPL; }

private:
    const Session session;
};

// The sessions of an output as they were when listed.
class SessionList final : public ComObject<IAudioSessionEnumerator> {
public:
    explicit SessionList(std::vector<Session> sessions) : sessions(std::move(sessions)) {}

    HRESULT STDMETHODCALLTYPE GetCount(int* count) override
    {
        *count = static_cast<int>(sessions.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSession(int i, IAudioSessionControl** session) override
    {
        if (i < 0 || i >= static_cast<int>(sessions.size()))
            return E_INVALIDARG;
        *session = new SessionControl(sessions[static_cast<std::size_t>(i)]);
        return S_OK;
    }

private:
    const std::vector<Session> sessions;
};

// An endpoint's properties: its name for people.
class Properties final : public ComObject<IPropertyStore> {
public:
    explicit Properties(std::wstring name) : name(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
    {
        PropVariantInit(value);
        // PKEY_Device_FriendlyName
        constexpr GUID FriendlyName{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}};
        if (!IsEqualGUID(key.fmtid, FriendlyName) || key.pid != 14)
            return S_OK;  // VT_EMPTY: no such property
        const std::size_t bytes = (name.size() + 1) * sizeof(wchar_t);
        value->vt = VT_LPWSTR;
        value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(value->pwszVal, name.c_str(), bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

private:
    const std::wstring name;
};

// One endpoint with one client at a time: a COM object for IMMDevice, IAudioClient,
// IAudioCaptureClient and the endpoint's IAudioSessionManager2 alike, kept by the test
// (references are not counted). Also what a process loopback client is, for one program.
class Endpoint : public IMMDevice, public IAudioClient, public IAudioCaptureClient, public IAudioSessionManager2 {
public:
    Endpoint(std::wstring id = L"{endpoint}", EDataFlow flow = eCapture, std::wstring name = L"Endpoint")
        : id(std::move(id)), flow(flow), name(std::move(name))
    {
    }

    // Set by the test before the endpoint is used, or under the lock.
    bool acceptsPcm8 = true;
    bool acceptsFloat = true;
    bool acceptsPcm16 = true;
    Asked mix{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 48000};
    HRESULT sessionList = S_OK;        // what GetSessionEnumerator answers when it fails
    HRESULT mixFormat = S_OK;          // what GetMixFormat answers when it fails
    HRESULT refusesConversion = S_OK;  // what Initialize answers AUTOCONVERTPCM, when it refuses it
    // Stereo of these samples taken at any rate, unconverted.
    bool takesFloatStereo = false;
    bool takesPcm16Stereo = false;
    bool processLoopback = false;
    // A live microphone: while no packet waits, one of this value always does.
    std::optional<std::uint8_t> idle;
    const std::wstring id;
    const EDataFlow flow;
    const std::wstring name;

    // What the endpoint was asked, read under the lock.
    std::vector<Asked> asked;
    std::vector<DWORD> flags;  // of each Initialize
    int activations = 0;       // clients made
    int sessionLists = 0;      // GetSessionEnumerator calls

    // Answers as Windows' client of one program (process loopback) does: it has no mix format,
    // refuses to convert, and takes the stereo that the programs recording one program ask
    // for, at the rate they ask it.
    void answerAsProcessLoopback()
    {
        const Hold hold(lock());
        processLoopback = true;
        mixFormat = E_NOTIMPL;
        refusesConversion = AUDCLNT_E_INVALID_STREAM_FLAG;
        takesFloatStereo = takesPcm16Stereo = true;
    }

    // Packets wait for the client that takes them; the client's event is set.
    void deliver(std::vector<Packet> more)
    {
        const Hold hold(lock());
        packets.insert(packets.end(), more.begin(), more.end());
        if (event)
            SetEvent(event);
    }
    // Unplugged (or disabled) and plugged in again: a client made before is invalidated.
    void setState(DWORD now)
    {
        const Hold hold(lock());
        state = now;
        if (event)
            SetEvent(event);
    }
    void play(std::vector<Session> now)
    {
        const Hold hold(lock());
        sessions = std::move(now);
    }
    bool active() const
    {
        const Hold hold(lock());
        return state == DEVICE_STATE_ACTIVE;
    }

    // IUnknown, for all of them
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IMMDevice
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override
    {
        const Hold hold(lock());
        *object = nullptr;
        if (state != DEVICE_STATE_ACTIVE)
            return AUDCLNT_E_DEVICE_INVALIDATED;
        if (IsEqualIID(iid, __uuidof(IAudioClient))) {
            ++activations;
            *object = static_cast<IAudioClient*>(this);
        } else if (IsEqualIID(iid, __uuidof(IAudioSessionManager2))) {
            *object = static_cast<IAudioSessionManager2*>(this);
        }
        return *object ? S_OK : E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** properties) override
    {
        *properties = new Properties(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* text) override
    {
        const std::size_t bytes = (id.size() + 1) * sizeof(wchar_t);
        *text = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(*text, id.c_str(), bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD* now) override
    {
        const Hold hold(lock());
        *now = state;
        return S_OK;
    }

    // IAudioClient
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD streamFlags, REFERENCE_TIME, REFERENCE_TIME,
                                         const WAVEFORMATEX* format, LPCGUID) override
    {
        const Hold hold(lock());
        Asked format1{format->wFormatTag, format->wBitsPerSample, format->nChannels, format->nSamplesPerSec};
        if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22) {
            format1.extensible = true;
            format1.tag = static_cast<WORD>(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat.Data1);
        }
        asked.push_back(format1);
        flags.push_back(streamFlags);
        if (FAILED(refusesConversion) && (streamFlags & AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM))
            return refusesConversion;
        const bool stereo = format1.channels == 2;
        if ((SUCCEEDED(mixFormat) && format1 == mix) || (format1 == Pcm8 && acceptsPcm8)
            || (format1 == Float44 && acceptsFloat) || (format1 == Pcm16 && acceptsPcm16)
            || (stereo && format1.tag == WAVE_FORMAT_IEEE_FLOAT && format1.bits == 32 && takesFloatStereo)
            || (stereo && format1.tag == WAVE_FORMAT_PCM && format1.bits == 16 && takesPcm16Stereo))
            return S_OK;
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override
    {
        *frames = processLoopback ? 48000 : mix.rate;  // a second, or more
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*, WAVEFORMATEX**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override
    {
        *format = nullptr;
        if (FAILED(mixFormat))
            return mixFormat;
        auto* made = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        *made = {};
        made->wFormatTag = mix.tag;
        made->nChannels = mix.channels;
        made->nSamplesPerSec = mix.rate;
        made->wBitsPerSample = mix.bits;
        made->nBlockAlign = static_cast<WORD>(mix.channels * mix.bits / 8);
        made->nAvgBytesPerSec = made->nSamplesPerSec * made->nBlockAlign;
        *format = made;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Start() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE handle) override
    {
        const Hold hold(lock());
        event = handle;
        if (!packets.empty() && event)
            SetEvent(event);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** object) override
    {
        *object = IsEqualIID(iid, __uuidof(IAudioCaptureClient)) ? static_cast<IAudioCaptureClient*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;  // no session control: the session stays unnamed
    }

    // IAudioCaptureClient
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* packetFlags, UINT64*, UINT64*) override
    {
        const Hold hold(lock());
        if (packets.empty() && idle)
            packets.push_back({std::vector<std::uint8_t>(IdleFrames, *idle), IdleFrames, 0});
        if (packets.empty())
            return AUDCLNT_S_BUFFER_EMPTY;
        *data = packets.front().data.data();
        *frames = packets.front().frames;
        *packetFlags = packets.front().flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32) override
    {
        const Hold hold(lock());
        packets.pop_front();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override
    {
        const Hold hold(lock());
        if (state != DEVICE_STATE_ACTIVE)
            return AUDCLNT_E_DEVICE_INVALIDATED;
        *frames = !packets.empty() ? packets.front().frames : idle ? IdleFrames : 0;
        return S_OK;
    }

    // IAudioSessionManager2
    HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID, DWORD, IAudioSessionControl**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID, DWORD, ISimpleAudioVolume**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** list) override
    {
        const Hold hold(lock());
        ++sessionLists;
        *list = nullptr;
        if (FAILED(sessionList))
            return sessionList;
        *list = new SessionList(sessions);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterSessionNotification(IAudioSessionNotification*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnregisterSessionNotification(IAudioSessionNotification*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RegisterDuckNotification(LPCWSTR, IAudioVolumeDuckNotification*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterDuckNotification(IAudioVolumeDuckNotification*) override { return E_NOTIMPL; }

private:
    static constexpr UINT32 IdleFrames = 441;  // 10 ms, as Windows' packets

    DWORD state = DEVICE_STATE_ACTIVE;
    HANDLE event = nullptr;
    std::deque<Packet> packets;
    std::vector<Session> sessions;
};

// Endpoints as listed: a snapshot.
class EndpointList final : public ComObject<IMMDeviceCollection> {
public:
    explicit EndpointList(std::vector<Endpoint*> endpoints) : endpoints(std::move(endpoints)) {}

    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override
    {
        *count = static_cast<UINT>(endpoints.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT i, IMMDevice** device) override
    {
        if (i >= endpoints.size())
            return E_INVALIDARG;
        *device = endpoints[i];
        return S_OK;
    }

private:
    const std::vector<Endpoint*> endpoints;
};

// The machine's endpoints and its defaults; tells the registered clients what the test says
// changed. Kept by the test (references are not counted).
class Enumerator final : public IMMDeviceEnumerator {
public:
    void add(Endpoint& endpoint)
    {
        const Hold hold(lock());
        endpoints.push_back(&endpoint);
    }
    // The endpoint becomes the default of its flow, and the clients hear of it.
    void makeDefault(Endpoint& endpoint)
    {
        std::vector<IMMNotificationClient*> told;
        {
            const Hold hold(lock());
            defaults[endpoint.flow] = &endpoint;
            told = clients;
        }
        for (IMMNotificationClient* client : told)
            client->OnDefaultDeviceChanged(endpoint.flow, eConsole, endpoint.id.c_str());
    }
    // The endpoint was unplugged or plugged in again, and the clients hear of it.
    void setState(Endpoint& endpoint, DWORD state)
    {
        endpoint.setState(state);
        std::vector<IMMNotificationClient*> told;
        {
            const Hold hold(lock());
            told = clients;
        }
        for (IMMNotificationClient* client : told)
            client->OnDeviceStateChanged(endpoint.id.c_str(), state);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection** list) override
    {
        const Hold hold(lock());
        std::vector<Endpoint*> listed;
        for (Endpoint* endpoint : endpoints) {
            DWORD state = 0;
            endpoint->GetState(&state);
            if ((endpoint->flow == flow || flow == eAll) && (state & mask))
                listed.push_back(endpoint);
        }
        *list = new EndpointList(std::move(listed));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** device) override
    {
        const Hold hold(lock());
        const auto found = defaults.find(flow);
        *device = found == defaults.end() ? nullptr : found->second;
        return *device ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override
    {
        const Hold hold(lock());
        const auto found = std::find_if(endpoints.begin(), endpoints.end(), [&](Endpoint* e) { return e->id == id; });
        *device = found == endpoints.end() ? nullptr : *found;
        return *device ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        const Hold hold(lock());
        clients.push_back(client);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override
    {
        const Hold hold(lock());
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
        return S_OK;
    }

private:
    std::vector<Endpoint*> endpoints;
    std::map<EDataFlow, Endpoint*> defaults;
    std::vector<IMMNotificationClient*> clients;
};

// The audio service of a machine the test describes: its enumerator, the programs its
// processes run, and process loopback clients for some of them, or a refusal.
class AudioService final : public tessaril::AudioService {
public:
    using Clock = std::chrono::steady_clock;

    Enumerator enumerator;
    // Set by the test, or changed under the lock.
    HRESULT enumeratorMade = S_OK;          // a failure: the service makes no enumerator
    std::string missing;                    // what processLoopbackMissing() answers
    HRESULT activation = S_OK;              // a failure: every activation is refused so
    std::map<DWORD, std::string> programs;  // process → program
    std::map<DWORD, DWORD> parents;         // process → the process that started it
    // process → its process loopback client, which answers as Windows' own does once it is
    // handed out (Endpoint::answerAsProcessLoopback), unless the test made it one before.
    std::map<DWORD, Endpoint*> loopback;

    // What was asked, read under the lock: each attempt asks whether process loopback exists.
    std::vector<Clock::time_point> attempts;
    std::vector<DWORD> activated;  // processes whose activation was asked

    HRESULT makeEnumerator(tessaril::ComPointer<IMMDeviceEnumerator>& made) override
    {
        const Hold hold(lock());
        if (FAILED(enumeratorMade))
            return enumeratorMade;
        *made.put() = &enumerator;
        return S_OK;
    }
    std::string processLoopbackMissing() override
    {
        const Hold hold(lock());
        attempts.push_back(Clock::now());
        return missing;
    }
    HRESULT activateProcessLoopback(DWORD pid, tessaril::ComPointer<IAudioClient>& client) override
    {
        const Hold hold(lock());
        activated.push_back(pid);
        if (FAILED(activation))
            return activation;
        const auto found = loopback.find(pid);
        if (found == loopback.end())
            return E_INVALIDARG;
        if (!found->second->processLoopback)
            found->second->answerAsProcessLoopback();
        ++found->second->activations;
        *client.put() = found->second;
        return S_OK;
    }
    std::string programName(DWORD pid) override
    {
        const Hold hold(lock());
        const auto found = programs.find(pid);
        return found == programs.end() ? std::string() : found->second;
    }
    DWORD parentOf(DWORD pid) override
    {
        const Hold hold(lock());
        const auto found = parents.find(pid);
        return found == parents.end() ? 0 : found->second;
    }
};

}  // namespace fake
