#include "WasapiInput.h"

#include "BlockQueue.h"
#include "ComPointer.h"
#include "EndpointNotifications.h"
#include "WasapiStream.h"

#include <mmdeviceapi.h>
#include <objbase.h>

#include <algorithm>
#include <utility>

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

} // namespace

// The endpoint enumerator and its registered notifications; made anew after a failure, since
// an audio service that restarted may have left the old one without a server behind it.
class WasapiInput::Endpoints {
public:
    explicit Endpoints(EndpointNotifications* notifications) : notifications(notifications)
    {
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                    enumerator.putVoid())))
            return;
        registered = SUCCEEDED(enumerator->RegisterEndpointNotificationCallback(notifications));
    }
    ~Endpoints()
    {
        if (registered)
            enumerator->UnregisterEndpointNotificationCallback(notifications);
    }
    Endpoints(const Endpoints&) = delete;
    Endpoints& operator=(const Endpoints&) = delete;

    // Empty when there is none (or no audio service to ask).
    ComPointer<IMMDevice> defaultCapture() const
    {
        ComPointer<IMMDevice> device;
        if (enumerator && FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.put())))
            device.reset();
        return device;
    }

private:
    ComPointer<IMMDeviceEnumerator> enumerator;
    EndpointNotifications* notifications;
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

bool WasapiInput::start(const CaptureFormat& recorded, const ClientIdentity& client, tessaril::BlockQueue& blocks,
                        SoundInputListener& told)
{
    stop();
    if (recorded.sampleRate <= 0 || recorded.channels <= 0)
        return false;
    format = recorded;
    identity = client;
    queue = &blocks;
    listener = &told;
    cutter = std::make_unique<tessaril::BlockCutter>(static_cast<std::size_t>(format.blockBytes));
    pending.clear();
    backoff.reset();
    recording = false;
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
    notifications = new EndpointNotifications([this](bool newDefault) { endpointsChanged(newDefault); });
    nextAttempt = Clock::now();
    while (!stopping) {
        if (defaultChanged.exchange(false) && stream) {
            endStream(false);  // a new default: the same recording goes on from it at once
            nextAttempt = Clock::now();
        }
        if (endpointsMoved.exchange(false) && !stream) {
            nextAttempt = Clock::now();  // an endpoint came: no need to wait out the backoff
            backoff.reset();
        }
        if (!stream && Clock::now() >= nextAttempt)
            record();
        const HANDLE handles[] = {wake, dataEvent};
        WaitForMultipleObjects(2, handles, FALSE, waitMs());
        if (stopping)
            break;
        if (stream)
            takeSound();
        pump();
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
    const ComPointer<IMMDevice> device = endpoints->defaultCapture();
    if (device)
        stream = WasapiStream::open(device.get(), format, identity, dataEvent);
    if (!stream) {
        // Asked afresh next time: an audio service that restarted, or a system that lists its
        // endpoints once per enumerator, would not show a new one otherwise.
        endpoints.reset();
        nextAttempt = Clock::now() + std::chrono::milliseconds(backoff.next());
        reportLost();  // a new default that cannot be recorded from
        return;
    }
    backoff.reset();
    cutter->restart();
    pending.clear();
    lastPacket = Clock::now();
    if (!std::exchange(recording, true))
        listener->recordingStarted();
}

DWORD WasapiInput::waitMs() const
{
    const Clock::time_point until = stream ? lastPacket + std::chrono::milliseconds(StallMs) : nextAttempt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, StallMs));
}

void WasapiInput::takeSound()
{
    const std::size_t limit = static_cast<std::size_t>(format.sampleRate) * PendingSeconds;
    const WasapiStream::Taken taken = stream->take(pending, limit);
    if (taken.hole)
        cutter->restart();
    if (taken.data)
        lastPacket = Clock::now();
    const bool stalled = Clock::now() - lastPacket >= std::chrono::milliseconds(StallMs)
                         && pending.size() < limit;  // a full pending buffer is ours, not a stall
    if (FAILED(taken.result) || stalled) {
        pump();  // the whole blocks recorded before the loss still count
        endStream(true);
        nextAttempt = Clock::now() + std::chrono::milliseconds(backoff.next());
    }
}

void WasapiInput::pump()
{
    bool queued = false;
    const auto push = [&](std::span<const std::uint8_t> block) { queued = queue->push(block) || queued; };
    const std::size_t taken = cutter->feed(pending, queue->freeBlocks(), push);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
    if (queued)
        listener->blocksQueued();
}

void WasapiInput::endStream(bool lost)
{
    stream.reset();
    cutter->restart();
    pending.clear();
    if (lost)
        reportLost();
}

void WasapiInput::reportLost()
{
    if (std::exchange(recording, false))
        listener->recordingLost();
}
