#pragma once

#include "BlockCutter.h"
#include "RetryBackoff.h"
#include "SoundInput.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class EndpointNotifications;
class WasapiStream;

// The recording over WASAPI (Windows' audio session API), on a thread of its own that makes
// every call that can wait on the audio service. It records from the default capture endpoint
// as soon as there is one, follows the default when the user picks another, and starts again
// after the endpoint went away or the audio service restarted. A stream that stops delivering
// without a word (a hung driver; under wine, a sound server that died) is taken as lost after
// StallMs and made anew.
class WasapiInput final : public SoundInput {
public:
    // A started stream that brings no packet for this long is dead. Endpoints deliver a packet
    // every 10 ms or so, silence included.
    static constexpr int StallMs = 1000;

    WasapiInput() = default;
    ~WasapiInput() override;

    bool start(const CaptureFormat& format, const ClientIdentity& identity, tessaril::BlockQueue& queue,
               SoundInputListener& listener) override;
    void stop() override;
    void resume() override;

private:
    using Clock = std::chrono::steady_clock;
    class Endpoints;

    void run();
    // Opens a stream on the default endpoint, or sets the time of the next attempt.
    void record();
    void endStream(bool lost);
    void reportLost();
    void takeSound();
    void pump();
    void endpointsChanged(bool defaultChanged);
    DWORD waitMs() const;

    CaptureFormat format;
    ClientIdentity identity;
    tessaril::BlockQueue* queue = nullptr;
    SoundInputListener* listener = nullptr;

    std::thread thread;
    HANDLE wake = nullptr;       // stop(), resume() and endpoint changes
    HANDLE dataEvent = nullptr;  // set by Windows when a packet is ready
    std::atomic<bool> stopping{false};
    std::atomic<bool> defaultChanged{false};
    std::atomic<bool> endpointsMoved{false};

    // Only the capture thread touches what follows.
    EndpointNotifications* notifications = nullptr;  // a COM object: released, not deleted
    std::unique_ptr<Endpoints> endpoints;
    std::unique_ptr<WasapiStream> stream;
    std::unique_ptr<tessaril::BlockCutter> cutter;
    std::vector<std::uint8_t> pending;  // recorded bytes not yet cut into blocks
    RetryBackoff backoff;
    Clock::time_point nextAttempt;
    Clock::time_point lastPacket;
    bool recording = false;  // recordingStarted() told, and recordingLost() not since
};
