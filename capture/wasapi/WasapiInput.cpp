#include "WasapiInput.h"

#include "CaptureFeed.h"
#include "ComApartment.h"
#include "ComPointer.h"
#include "EndpointNotifications.h"
#include "PlayingSessions.h"
#include "ProgramProcess.h"
#include "WasapiTrouble.h"
#include "WideText.h"

#include <mmdeviceapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tessaril {

namespace {

// Recorded sound waiting for room in the block queue, at most a second of it; beyond that
// packets stay in Windows' own buffer.
constexpr int PendingSeconds = 1;

// What an endpoint that is not there answers: the error GetDefaultAudioEndpoint gives when
// there is none.
constexpr HRESULT NotThere = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// The rate `device` mixes at; 0 when it does not say.
int mixRateOf(IMMDevice* device)
{
    ComPointer<IAudioClient> client;
    WAVEFORMATEX* mix = nullptr;
    if (!device || FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid()))
        || FAILED(client->GetMixFormat(&mix)))
        return 0;
    const int rate = static_cast<int>(mix->nSamplesPerSec);
    CoTaskMemFree(mix);
    return rate;
}

}  // namespace

// The endpoint enumerator and its registered notifications. Kept across failed attempts, so
// that an endpoint plugged in while we wait is told at once; made anew only when the audio
// service went away, which leaves the old one without a server behind it.
class WasapiInput::Endpoints {
public:
    Endpoints(AudioService& service, EndpointNotifications* notifications) : notifications(notifications)
    {
        result = service.makeEnumerator(enumerator);
        if (SUCCEEDED(result))
            registered = SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(notifications));
        else
            enumerator.reset();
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
    // The endpoint with this id if it is there to record (not unplugged, disabled or gone);
    // empty, with `result` saying why, when it is not.
    ComPointer<IMMDevice> named(const std::string& id)
    {
        ComPointer<IMMDevice> device;
        if (!enumerator)
            return device;
        result = enumerator->GetDevice(wide(id).c_str(), device.put());
        DWORD state = 0;
        if (SUCCEEDED(result))
            result = device->GetState(&state);
        if (SUCCEEDED(result) && state != DEVICE_STATE_ACTIVE)
            result = NotThere;
        if (FAILED(result))
            device.reset();
        return device;
    }
    IMMDeviceEnumerator* get() const { return enumerator.get(); }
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

WasapiInput::WasapiInput(std::shared_ptr<AudioService> service) : service(std::move(service)) {}

WasapiInput::~WasapiInput()
{
    stop();
}

bool WasapiInput::start(const SoundSource& recorded, const ClientIdentity& client, CaptureFeed& into)
{
    stop();
    if (into.format().sampleRate <= 0 || into.format().channels <= 0)
        return false;
    source = recorded;
    programProcess = 0;
    identity = client;
    feed = &into;
    pending.clear();
    dataEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!dataEvent || !worker.start([this] { run(); })) {
        stop();
        return false;
    }
    return true;
}

void WasapiInput::stop()
{
    worker.stop();
    if (dataEvent) {
        CloseHandle(dataEvent);
        dataEvent = nullptr;
    }
}

void WasapiInput::resume()
{
    worker.wakeUp();
}

void WasapiInput::endpointsChanged(bool newDefault)
{
    if (newDefault)
        defaultChanged = true;
    endpointsMoved = true;
    worker.wakeUp();
}

void WasapiInput::run()
{
    const ComApartment apartment;
    notifications = new EndpointNotifications(source.kind == SourceKind::Input ? eCapture : eRender,
                                              [this](bool newDefault) { endpointsChanged(newDefault); });
    nextAttempt = Clock::now();
    while (!worker.stopping()) {
        // A new default: the same recording goes on from it at once. An endpoint or a program
        // chosen by name is recorded whatever the default.
        if (defaultChanged.exchange(false) && stream && source.followsDefault()) {
            endStream();
            nextAttempt = Clock::now();
        }
        if (endpointsMoved.exchange(false) && !stream)
            nextAttempt = Clock::now();  // an endpoint came: no need to wait out the backoff
        if (stream && source.kind == SourceKind::Program && Clock::now() >= nextProgramCheck)
            checkProgram();
        if (!stream && Clock::now() >= nextAttempt)
            record();
        const HANDLE handles[] = {worker.wakeEvent(), dataEvent};
        WaitForMultipleObjects(2, handles, FALSE, waitMs());
        if (worker.stopping())
            break;
        if (stream)
            takeSound();
        pump();
        feed->keepTime();
    }
    stream.reset();
    endpoints.reset();
    notifications->Release();
    notifications = nullptr;
}

void WasapiInput::record()
{
    if (!endpoints)
        endpoints = std::make_unique<Endpoints>(*service, notifications);
    if (source.kind == SourceKind::Program) {
        recordProgram();
        return;
    }
    const EDataFlow flow = source.kind == SourceKind::Playback ? eRender : eCapture;
    const ComPointer<IMMDevice> device =
        source.followsDefault() ? endpoints->defaultEndpoint(flow) : endpoints->named(source.name);
    if (!device) {
        failed(endpoints->lastResult(),
               source.followsDefault() ? "no default endpoint" : "the endpoint is unplugged, disabled or gone");
        return;
    }
    opened(WasapiStream::open(device.get(), source.kind, feed->format(), identity, dataEvent),
           "the endpoint refused a stream");
}

// Records the program's processes from the top of the tree whose sessions carry its name (see
// processToRecord); while there is none, the program is silent, not absent.
void WasapiInput::recordProgram()
{
    const std::string missing = service->processLoopbackMissing();
    if (!missing.empty()) {
        refused(Trouble::PlaybackUnsupported, missing);
        return;
    }
    if (!endpoints->usable()) {
        failed(endpoints->lastResult(), "no endpoint enumerator");
        return;
    }
    const PlayingSessions found = playingSessions(endpoints->get(), *service);
    if (FAILED(found.result)) {
        failed(found.result, "the audio service does not list the programs that play");
        return;
    }
    const std::optional<DWORD> process = processToRecord(found, source.name, programProcess, *service);
    if (!process) {
        notPlaying();
        return;
    }
    programProcess = *process;
    const WasapiStream::NewClient activate = [this](ComPointer<IAudioClient>& client) {
        return service->activateProcessLoopback(programProcess, client);
    };
    // A process loopback client does not say the rate the engine mixes at: the default output's is taken.
    const int engineRate = mixRateOf(endpoints->defaultEndpoint(eRender).get());
    if (opened(WasapiStream::open(activate, source.kind, feed->format(), identity, dataEvent, engineRate),
               "Windows refused to record the program"))
        nextProgramCheck = Clock::now() + std::chrono::milliseconds(ProgramCheckMs);
}

bool WasapiInput::opened(WasapiStream::Opened opened, const char* doing)
{
    if (!opened.stream) {
        failed(opened.result, doing);
        return false;
    }
    stream = std::move(opened.stream);
    pending.clear();
    lastPacket = Clock::now();
    packetCame = false;
    feed->started();
    return true;
}

// No process of the program plays: the feed is told, and keeps the recording's time in
// silence until one does.
void WasapiInput::notPlaying()
{
    programProcess = 0;
    feed->cannotRecord(Trouble::NoDevice, source.name + " is not playing");
    feed->gone(true);
    nextAttempt = Clock::now() + std::chrono::milliseconds(ProgramCheckMs);
}

// The process recorded is no longer where the program plays (it ended, or went quiet while
// another of the program's processes plays): the stream ends, and the next attempt, made at
// once, finds where the program plays now.
void WasapiInput::checkProgram()
{
    nextProgramCheck = Clock::now() + std::chrono::milliseconds(ProgramCheckMs);
    const PlayingSessions found = playingSessions(endpoints->get(), *service);
    if (FAILED(found.result) || processToRecord(found, source.name, programProcess, *service) == programProcess)
        return;
    pump();
    endStream();
    nextAttempt = Clock::now();
}

// No stream could be made: say why, and try again after the feed's retry wait.
void WasapiInput::failed(HRESULT result, const std::string& doing)
{
    const Trouble why = wasapiTrouble(result, source.kind);
    if (serviceGone(result) || (endpoints && !endpoints->usable()))
        endpoints.reset();  // asked afresh next time: the service that made it is gone
    refused(why, doing + ": " + hresultText(result));
}

void WasapiInput::refused(Trouble why, const std::string& detail)
{
    feed->cannotRecord(why, detail);
    nextAttempt = Clock::now() + std::chrono::milliseconds(feed->retryWaitMs());
    // The feed decides whether time goes on in silence: the service is there, unless it
    // cannot record this kind at all.
    feed->gone(endpoints && why != Trouble::PlaybackUnsupported);
}

DWORD WasapiInput::waitMs() const
{
    Clock::time_point until = nextAttempt;
    if (stream) {
        until = source.kind != SourceKind::Input
                    ? Clock::now() + std::chrono::milliseconds(LoopbackPollMs)
                    : lastPacket + std::chrono::milliseconds(packetCame ? StallMs : FirstPacketMs);
    }
    until = std::min(until, feed->silenceDue());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, FirstPacketMs));
}

void WasapiInput::takeSound()
{
    const std::size_t limit = static_cast<std::size_t>(feed->format().sampleRate) * PendingSeconds;
    const WasapiStream::Taken taken = stream->take(pending, limit);
    if (taken.hole)
        keepWholeBlocksBefore(*taken.hole);
    if (taken.data) {
        lastPacket = Clock::now();
        packetCame = true;
        feed->soundArrived();  // also sound that waits in `pending` for room in the queue
    }
    const auto silentFor = Clock::now() - lastPacket;
    const bool stalled = source.kind == SourceKind::Input && pending.size() < limit  // a full pending buffer is ours
                         && silentFor >= std::chrono::milliseconds(packetCame ? StallMs : FirstPacketMs);
    if (FAILED(taken.result) || stalled) {
        pump();  // the whole blocks recorded before the loss still count
        endStream();
        failed(FAILED(taken.result) ? taken.result : HRESULT_FROM_WIN32(ERROR_TIMEOUT),
               packetCame ? "the stream stopped delivering" : "the stream never delivered");
    }
}

// Sound was dropped before pending[hole]: the whole blocks before it are kept, only the
// unfinished one (the feed's unfinished bytes and what follows them in pending) is dropped.
void WasapiInput::keepWholeBlocksBefore(std::size_t hole)
{
    const std::size_t blockBytes = static_cast<std::size_t>(feed->format().blockBytes);
    const std::size_t before = feed->unfinishedBytes() + hole;
    if (before < blockBytes) {
        feed->hole();
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(hole));
        return;
    }
    const std::size_t keep = before / blockBytes * blockBytes - feed->unfinishedBytes();
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(keep),
                  pending.begin() + static_cast<std::ptrdiff_t>(hole));
}

void WasapiInput::pump()
{
    const std::size_t taken = feed->feed(pending);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
}

void WasapiInput::endStream()
{
    stream.reset();
    pending.clear();
}

}  // namespace tessaril
