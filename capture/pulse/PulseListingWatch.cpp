/*
 * Observes the shared PulseServer, turns each change of its picture into a listing and passes on
 * those that differ from the last one told.
 */
#include "PulseListingWatch.h"

#include "LoopLock.h"
#include "PulseListing.h"
#include "RetryBackoff.h"

#include <utility>

namespace tessaril {

std::unique_ptr<ListingWatch> makeListingWatch()
{
    return std::make_unique<PulseListingWatch>();
}

PulseListingWatch::~PulseListingWatch()
{
    stop();
}

bool PulseListingWatch::start(const ClientIdentity& identity, Changed told)
{
    // Leaves any earlier watch first, so no observer call can run while the fields below are set
    // without the lock.
    stop();
    changed = std::move(told);
    toldOnce = false;
    server = PulseServer::acquire(identity);
    if (!server)
        return false;
    loop = server->loop();
    const LoopLock lock(loop);
    PulseServer::Observer& observer = *this;
    // May call serverChanged() or serverGone() before it returns, so `changed` and `toldOnce` must
    // be set by now.
    server->join(observer);
    return true;
}

void PulseListingWatch::stop()
{
    if (!loop)
        return;
    {
        const LoopLock lock(loop);
        server->leave(*this);
        changed = nullptr;
    }
    loop = nullptr;
    server.reset();  // the last user lets the picture, its connection and the thread go
}

void PulseListingWatch::serverChanged()
{
    tell(listingOf(server->state()));
}

void PulseListingWatch::serverGone(const std::string&)
{
    tell({});
}

int PulseListingWatch::retryWaitMs()
{
    return RetryBackoff::LastMs;
}

void PulseListingWatch::tell(const SourceListing& listing)
{
    // Without toldOnce, a first listing equal to the initial `told`, such as an unreachable
    // server's, would never be told.
    if (toldOnce && sameListing(listing, told))
        return;
    told = listing;
    toldOnce = true;
    if (changed)
        changed(listing);
}

}  // namespace tessaril
