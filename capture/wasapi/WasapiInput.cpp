#include "WasapiInput.h"

#include "CaptureSink.h"
#include "ComPointer.h"
#include "EndpointNotifications.h"
#include "WasapiStream.h"
#include "WasapiTrouble.h"

#include <mmdeviceapi.h>
#include <objbase.h>

#include <algorithm>
#include <string>
#include <utility>

namespace tessaril {

namespace {

// Recorded sound waiting for room in the block queue, at most a second of it; beyond that
// packets stay in Windows' own buffer.
constexpr int PendingSeconds = 1;

// COM for the capture thread, for as long as it runs.
class ComApartment {
public:
    ComApartment() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComApartment()
    {
        if (initialised)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised;
};

// The audio service itself is gone (or restarting): an enumerator made before it is of no use.
bool serviceGone(HRESULT result)
{
    return result == AUDCLNT_E_SERVICE_NOT_RUNNING || result == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)
           || result == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) || result == CO_E_SERVER_EXEC_FAILURE;
}

} // namespace

// The endpoint enumerator and its registered notifications. Kept across failed attempts, so
// that an endpoint plugged in while we wait is told at once; made anew only when the audio
// service went away, which leaves the old one without a server behind it.
class WasapiInput::Endpoints {
public:
    explicit Endpoints(EndpointNotifications* notifications) : notifications(notifications)
    {
        result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  enumerator.putVoid());
        if (SUCCEEDED(result))
            registered = SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(notifications));
    }
    ~Endpoints()
    {
        if (registered)
            enumerator->UnregisterEndpointNotificationCallback(notifications);
    }
    Endpoints(const Endpoints&) = delete;
    Endpoints& operator=(const Endpoints&) = delete;

    // The default endpoint of `flow`; empty, with `result` saying why, when there is none.
    ComPointer<IMMDevice> defaultEndpoint(EDataFlow flow)
    {
        ComPointer<IMMDevice> device;
        if (enumerator) {
            result = enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.put());
            if (FAILED(result))
                device.reset();
        }
        return device;
    }
    HRESULT lastResult() const { return result; }
    bool usable() const { return static_cast<bool>(enumerator); }

private:
    ComPointer<IMMDeviceEnumerator> enumerator;
    EndpointNotifications* notifications;
    HRESULT result = S_OK;
    bool registered = false;
};

std::unique_ptr<SoundInput> makeSoundInput()
{
    return std::make_unique<WasapiInput>();
}

WasapiInput::~WasapiInput()
{
    stop();
}

bool WasapiInput::start(const Source& source, const ClientIdentity& client, CaptureSink& into)
{
    stop();
    if (into.format().sampleRate <= 0 || into.format().channels <= 0)
        return false;
    kind = source.kind;
    identity = client;
    sink = &into;
    pending.clear();
    backoff.reset();
    stopping = false;
    wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    dataEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake || !dataEvent) {
        stop();
        return false;
    }
    try {
        thread = std::thread(&WasapiInput::run, this);
    } catch (const std::system_error&) {
        stop();
        return false;
    }
    return true;
}

void WasapiInput::stop()
{
    if (thread.joinable()) {
        stopping = true;
        SetEvent(wake);
        thread.join();
    }
    for (HANDLE* handle : {&wake, &dataEvent})
        if (*handle) {
            CloseHandle(*handle);
            *handle = nullptr;
        }
}

void WasapiInput::resume()
{
    if (wake)
        SetEvent(wake);
}

void WasapiInput::endpointsChanged(bool newDefault)
{
    if (newDefault)
        defaultChanged = true;
    endpointsMoved = true;
    SetEvent(wake);
}

void WasapiInput::run()
{
    const ComApartment apartment;
    notifications = new EndpointNotifications(kind == SourceKind::Playback ? eRender : eCapture,
                                              [this](bool newDefault) { endpointsChanged(newDefault); });
    nextAttempt = Clock::now();
    while (!stopping) {
        if (defaultChanged.exchange(false) && stream) {
            endStream();  // a new default: the same recording goes on from it at once
            nextAttempt = Clock::now();
        }
        if (endpointsMoved.exchange(false) && !stream)
            nextAttempt = Clock::now();  // an endpoint came: no need to wait out the backoff
        if (!stream && Clock::now() >= nextAttempt)
            record();
        const HANDLE handles[] = {wake, dataEvent};
        WaitForMultipleObjects(2, handles, FALSE, waitMs());
        if (stopping)
            break;
        if (stream)
            takeSound();
        pump();
        sink->keepTime();
    }
    stream.reset();
    endpoints.reset();
    notifications->Release();
    notifications = nullptr;
}

void WasapiInput::record()
{
    if (!endpoints)
        endpoints = std::make_unique<Endpoints>(notifications);
    const ComPointer<IMMDevice> device = endpoints->defaultEndpoint(kind == SourceKind::Playback ? eRender : eCapture);
    if (!device) {
        failed(endpoints->lastResult(), "no default endpoint");
        return;
    }
    WasapiStream::Opened opened = WasapiStream::open(device.get(), kind, sink->format(), identity, dataEvent);
    if (!opened.stream) {
        failed(opened.result, "the endpoint refused a stream");
        return;
    }
    stream = std::move(opened.stream);
    pending.clear();
    lastPacket = Clock::now();
    packetCame = false;
    streamBytes = 0;
    sink->started();
}

// No stream could be made: say why, and try again after the backoff's wait.
void WasapiInput::failed(HRESULT result, const char* doing)
{
    sink->cannotRecord(wasapiTrouble(result, kind), std::string(doing) + ": " + hresultText(result));
    if (serviceGone(result) || (endpoints && !endpoints->usable()))
        endpoints.reset();  // asked afresh next time: the service that made it is gone
    nextAttempt = Clock::now() + std::chrono::milliseconds(backoff.next());
    // A loopback stream lost while the service stays goes on in silence: the computer plays
    // nothing then. Otherwise the recording is lost.
    if (!(kind == SourceKind::Playback && sink->isRecording() && endpoints))
        sink->lost();
}

DWORD WasapiInput::waitMs() const
{
    Clock::time_point until = nextAttempt;
    if (stream) {
        until = kind == SourceKind::Playback ? Clock::now() + std::chrono::milliseconds(LoopbackPollMs)
                                             : lastPacket + std::chrono::milliseconds(packetCame ? StallMs : FirstPacketMs);
    }
    until = std::min(until, sink->silenceDue());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, FirstPacketMs));
}

void WasapiInput::takeSound()
{
    const std::size_t limit = static_cast<std::size_t>(sink->format().sampleRate) * PendingSeconds;
    const WasapiStream::Taken taken = stream->take(pending, limit);
    if (taken.hole)
        keepWholeBlocksBefore(*taken.hole);
    if (taken.data) {
        lastPacket = Clock::now();
        packetCame = true;
    }
    const auto silentFor = Clock::now() - lastPacket;
    const bool stalled = kind == SourceKind::Input && pending.size() < limit  // a full pending buffer is ours
                         && silentFor >= std::chrono::milliseconds(packetCame ? StallMs : FirstPacketMs);
    if (FAILED(taken.result) || stalled) {
        pump();  // the whole blocks recorded before the loss still count
        endStream();
        failed(FAILED(taken.result) ? taken.result : HRESULT_FROM_WIN32(ERROR_TIMEOUT),
               packetCame ? "the stream stopped delivering" : "the stream never delivered");
    }
}

// Sound was dropped before pending[hole]: the whole blocks before it are kept, only the
// unfinished one (the sink's unfinished bytes and what follows them in pending) is dropped.
void WasapiInput::keepWholeBlocksBefore(std::size_t hole)
{
    const std::size_t blockBytes = static_cast<std::size_t>(sink->format().blockBytes);
    const std::size_t before = sink->unfinishedBytes() + hole;
    if (before < blockBytes) {
        sink->hole();
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(hole));
        return;
    }
    const std::size_t keep = before / blockBytes * blockBytes - sink->unfinishedBytes();
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(keep),
                  pending.begin() + static_cast<std::ptrdiff_t>(hole));
}

void WasapiInput::pump()
{
    const std::size_t taken = sink->feed(pending);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
    streamBytes += taken;
    if (streamBytes >= static_cast<std::size_t>(sink->format().blockBytes)) {
        backoff.reset();  // a block was recorded: a later failure is news, tried soon again
        streamBytes = 0;
    }
}

void WasapiInput::endStream()
{
    stream.reset();
    pending.clear();
}

} // namespace tessaril
