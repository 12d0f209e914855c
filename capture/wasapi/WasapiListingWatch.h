#pragma once

#include "AudioService.h"
#include "ListingWatch.h"
#include "WakeableThread.h"

#include <audiopolicy.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace tessaril {

class EndpointNotifications;
class SessionNotifications;

// The endpoints and programs WASAPI can record, watched on a thread of its own: the active
// capture endpoints (inputs), the active render endpoints (outputs, recorded in loopback), and
// the programs that have an audio session on an output, where Windows can record one program
// alone. It looks again when Windows says an endpoint came, went or changed, or a program
// opened a session, and every PollMs besides: Windows says nothing when a session ends, and
// under wine it says nothing at all. `changed` hears the whole list first, then only when it
// differs from the last one told.
class WasapiListingWatch final : public ListingWatch {
public:
    static constexpr int PollMs = 1000;

    explicit WasapiListingWatch(std::shared_ptr<AudioService> service = windowsAudioService());
    ~WasapiListingWatch() override;

    bool start(const ClientIdentity& identity, Changed changed) override;
    void stop() override;

private:
    void run();
    SourceListing list();
    void listEndpoints(EDataFlow flow, SourceKind kind, SourceListing& listing);
    void listPrograms(SourceListing& listing);
    // Asks every active output to tell of new sessions.
    void watchSessions();
    void forgetSessions();
    void forgetEnumerator();

    const std::shared_ptr<AudioService> service;
    Changed changed;
    WakeableThread worker;  // woken by stop() and Windows' notifications
    std::atomic<bool> endpointsMoved{false};

    // Only the watching thread touches what follows.
    ComPointer<IMMDeviceEnumerator> enumerator;
    EndpointNotifications* endpointNotifications = nullptr;  // COM objects: released, not deleted
    SessionNotifications* sessionNotifications = nullptr;
    bool endpointsRegistered = false;
    std::vector<ComPointer<IAudioSessionManager2>> watchedOutputs;
};

}  // namespace tessaril
