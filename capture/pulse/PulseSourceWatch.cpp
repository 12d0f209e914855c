/*
 * Turns what the shared server picture tells its observers into source lists: start() joins the
 * picture, each notice becomes a listing, and the callback gets it only if it differs from the
 * last one told.
 */
#include "PulseSourceWatch.h"

#include "PulseListing.h"
#include "RetryBackoff.h"

#include <utility>

namespace tessaril {

std::unique_ptr<SourceWatch> makeSourceWatch()
{
    return std::make_unique<PulseSourceWatch>();
}

PulseSourceWatch::~PulseSourceWatch()
{
    stop();
}

bool PulseSourceWatch::start(const ClientIdentity& identity, Changed told)
{
    stop();
    changed = std::move(told);
    // Makes a restarted watch tell its first listing even if it equals the previous run's last.
    toldOnce = false;
    server = PulseServer::acquire(identity);
    if (!server)
        return false;
    loop = server->loop();
    const LoopLock lock(loop);
    PulseServer::Observer& observer = *this;
    server->join(observer);
    return true;
}

void PulseSourceWatch::stop()
{
    if (!loop)
        return;
    {
        // Observers are called with this lock held, so no notice can be halfway through the
        // callback while it is cleared.
        const LoopLock lock(loop);
        server->leave(*this);
        changed = nullptr;
    }
    loop = nullptr;
    server.reset();  // the last user lets the picture, its connection and the thread go
}

void PulseSourceWatch::serverChanged()
{
    tell(listingOf(server->state()));
}

void PulseSourceWatch::serverGone(const std::string&)
{
    tell({});
}

int PulseSourceWatch::retryWaitMs()
{
    return RetryBackoff::LastMs;
}

void PulseSourceWatch::tell(const SourceListing& listing)
{
    if (toldOnce && sameListing(listing, told))
        return;
    told = listing;
    toldOnce = true;
    if (changed)
        changed(listing);
}

}  // namespace tessaril
