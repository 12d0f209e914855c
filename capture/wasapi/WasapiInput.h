#pragma once

#include "AudioService.h"
#include "SoundInput.h"
#include "Trouble.h"
#include "WakeableThread.h"
#include "WasapiStream.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaril {

class EndpointNotifications;

// The recording over WASAPI (Windows' audio session API), on a thread of its own that makes
// every call that can wait on the audio service. It records what its source names: the default
// endpoint of its kind (the capture endpoint for the input; the render endpoint, in loopback,
// for what is played), following the default when the user picks another; one endpoint by its
// id, and no other while that one is not there; or one program, by process loopback on the
// top of the program's own tree of processes where a session of it plays, followed to another
// process of that name when the sound moves there. It records as soon as there is something
// to record, and starts again after the endpoint went away or the audio service restarted.
//
// An input stream that stops delivering without a word (a hung driver; under wine, a sound
// server that died) is taken as lost after StallMs without a packet, counted from its first
// packet; the first packet is given FirstPacketMs (a Bluetooth headset switching profiles, a
// USB microphone waking up). A loopback stream delivers nothing while nothing plays: it is
// never taken as stalled, and the feed fills in silence; so does a program that is not playing.
class WasapiInput final : public SoundInput {
public:
    static constexpr int StallMs = 1000;  // endpoints deliver a packet every 10 ms or so, silence included
    static constexpr int FirstPacketMs = 5000;
    // Loopback streams are also polled this often: Windows before 10 1703 signals no packet
    // events for them.
    static constexpr int LoopbackPollMs = 50;
    // How often the sessions of a program are looked at, while it plays (has it gone on in a
    // new process?) and while it does not (has it started?): Windows tells nobody of a session
    // that ended, and a look costs little.
    static constexpr int ProgramCheckMs = 500;

    explicit WasapiInput(std::shared_ptr<AudioService> service = windowsAudioService());
    ~WasapiInput() override;

    bool start(const SoundSource& source, const ClientIdentity& identity, CaptureFeed& feed) override;
    void stop() override;
    void resume() override;

private:
    using Clock = std::chrono::steady_clock;
    class Endpoints;

    void run();
    // Opens a stream on what the source names, or sets the time of the next attempt.
    void record();
    void recordProgram();
    bool opened(WasapiStream::Opened opened, const char* doing);
    void notPlaying();
    void checkProgram();
    void failed(HRESULT result, const std::string& doing);
    void refused(Trouble why, const std::string& detail);
    void endStream();
    void takeSound();
    void keepWholeBlocksBefore(std::size_t hole);
    void pump();
    void endpointsChanged(bool defaultChanged);
    DWORD waitMs() const;

    const std::shared_ptr<AudioService> service;
    SoundSource source;
    ClientIdentity identity;
    CaptureFeed* feed = nullptr;

    WakeableThread worker;       // woken by stop(), resume() and endpoint changes
    HANDLE dataEvent = nullptr;  // set by Windows when a packet is ready
    std::atomic<bool> defaultChanged{false};
    std::atomic<bool> endpointsMoved{false};

    // Only the capture thread touches what follows.
    EndpointNotifications* notifications = nullptr;  // a COM object: released, not deleted
    std::unique_ptr<Endpoints> endpoints;
    std::unique_ptr<WasapiStream> stream;
    DWORD programProcess = 0;  // the process a program's stream records
    Clock::time_point nextProgramCheck;
    std::vector<std::uint8_t> pending;  // recorded bytes not yet in the feed
    Clock::time_point nextAttempt;
    Clock::time_point lastPacket;  // or the stream's start, before its first packet
    bool packetCame = false;       // the stream delivered its first packet
};

}  // namespace tessaril
