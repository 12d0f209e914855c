#pragma once

#include "ListingWatch.h"
#include "PulseServer.h"

#include <pulse/thread-mainloop.h>

#include <memory>

namespace tessaril {

// What the sound server offers to record (listingOf), from the process's picture of it
// (PulseServer), told whenever the list changes, and once as unreachable while there is no
// server. A connection that fails or is lost is tried again once a second for the list alone;
// a recording beside it asks for sooner on its own backoff, and the shortest wait is taken.
class PulseListingWatch final : public ListingWatch, private PulseServer::Observer {
public:
    PulseListingWatch() = default;
    ~PulseListingWatch() override;

    bool start(const ClientIdentity& identity, Changed changed) override;
    void stop() override;

private:
    // PulseServer::Observer
    void serverChanged() override;
    void serverGone(const std::string& why) override;
    int retryWaitMs() override;

    void tell(const SourceListing& listing);

    std::shared_ptr<PulseServer> server;   // the process's picture of the server, while watching
    pa_threaded_mainloop* loop = nullptr;  // its libpulse thread's loop
    Changed changed;
    SourceListing told;
    bool toldOnce = false;
};

}  // namespace tessaril
