/*
 * Looks a source name up in a catalog fetched afresh for each find().
 */
#include "SourceLookup.h"

namespace tessaril {

bool SourceLookup::ask(const ClientIdentity& identity)
{
    // An answer in time is not enough: the listing must also be reachable.
    return catalog.start(identity) && catalog.waitForAnswer(ListingLimitMs) && catalog.listing().reachable;
}

SourceLookup::Result SourceLookup::find(const std::string& name, const ClientIdentity& identity)
{
    SourceLookup lookup;
    // Checked first, so a silent server is not reported as an unknown name.
    if (!lookup.ask(identity))
        return {Outcome::NoAnswer, {}, "the sound server does not answer: --source " + name + " cannot be looked up"};
    if (auto found = lookup.catalog.find(name))
        return {Outcome::Found, *found, {}};
    return {Outcome::Unknown, {}, "unknown source '" + name + "' (tessaril --list-sources lists them)"};
}

}  // namespace tessaril
