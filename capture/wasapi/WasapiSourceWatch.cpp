/*
 * Reports one listing, with only `missing` filled in, from within start() itself; no thread runs,
 * so stop() is empty.
 */
#include "WasapiSourceWatch.h"

namespace tessaril {

std::unique_ptr<SourceWatch> makeSourceWatch()
{
    return std::make_unique<WasapiSourceWatch>();
}

bool WasapiSourceWatch::start(const ClientIdentity&, Changed changed)
{
    SourceListing listing;
    listing.missing = "this build lists no endpoints yet";
    changed(listing);
    return true;
}

void WasapiSourceWatch::stop() {}

}  // namespace tessaril
