#pragma once

#include "RetryBackoff.h"
#include "SoundInput.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace tessaril {

class EndpointNotifications;
class WasapiStream;

// The recording over WASAPI (Windows' audio session API), on a thread of its own that makes
// every call that can wait on the audio service. It records from the default endpoint of its
// source (the capture endpoint for the input; the render endpoint, in loopback, for what is
// played) as soon as there is one, follows the default when the user picks another, and starts
// again after the endpoint went away or the audio service restarted.
//
// An input stream that stops delivering without a word (a hung driver; under wine, a sound
// server that died) is taken as lost after StallMs without a packet, counted from its first
// packet; the first packet is given FirstPacketMs (a Bluetooth headset switching profiles, a
// USB microphone waking up). A loopback stream delivers nothing while nothing plays: it is
// never taken as stalled, and the sink fills in silence.
class WasapiInput final : public SoundInput {
public:
    static constexpr int StallMs = 1000;        // endpoints deliver a packet every 10 ms or so, silence included
    static constexpr int FirstPacketMs = 5000;
    // Loopback streams are also polled this often: Windows before 10 1703 signals no packet
    // events for them.
    static constexpr int LoopbackPollMs = 50;

    WasapiInput() = default;
    ~WasapiInput() override;

    bool start(const Source& source, const ClientIdentity& identity, CaptureSink& sink) override;
    void stop() override;
    void resume() override;

private:
    using Clock = std::chrono::steady_clock;
    class Endpoints;

    void run();
    // Opens a stream on the default endpoint, or sets the time of the next attempt.
    void record();
    void failed(HRESULT result, const char* doing);
    void endStream();
    void takeSound();
    void keepWholeBlocksBefore(std::size_t hole);
    void pump();
    void endpointsChanged(bool defaultChanged);
    DWORD waitMs() const;

    SourceKind kind = SourceKind::Input;
    ClientIdentity identity;
    CaptureSink* sink = nullptr;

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
    std::vector<std::uint8_t> pending;  // recorded bytes not yet in the sink
    RetryBackoff backoff;
    Clock::time_point nextAttempt;
    Clock::time_point lastPacket;  // or the stream's start, before its first packet
    bool packetCame = false;       // the stream delivered its first packet
    std::size_t streamBytes = 0;   // recorded by the stream, up to a block: then the backoff starts over
};

} // namespace tessaril
