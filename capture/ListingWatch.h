#pragma once

#include "ClientIdentity.h"
#include "SoundSource.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaril {

// What can be recorded now, as the sound system last said.
struct SourceListing {
    bool reachable = false;            // the sound server or audio service answered
    std::vector<SoundSource> sources;  // inputs, then outputs, then programs; each named, none a default
    // Why a kind the system has is not offered (programs on a system that cannot record one
    // program alone); empty when every kind is.
    std::string missing;
};

// The same list, each source named and shown alike: nothing new to tell.
inline bool sameListing(const SourceListing& a, const SourceListing& b)
{
    const auto same = [](const SoundSource& x, const SoundSource& y) { return x == y && x.shown == y.shown; };
    return a.reachable == b.reachable && a.missing == b.missing
           && std::equal(a.sources.begin(), a.sources.end(), b.sources.begin(), b.sources.end(), same);
}

// Watches the devices and the playing programs that can be recorded, and tells the whole list
// whenever it changes: the first time once the sound system answered (or could not be
// reached), then after every device plugged in or out and every program that starts or stops
// playing. It keeps trying while the sound system is not there. Runs on a thread of its own
// (or, for Qt Multimedia, the thread that starts it): `changed` is called there, never after
// stop() returned, and must return at once.
class ListingWatch {
public:
    using Changed = std::function<void(const SourceListing&)>;

    virtual ~ListingWatch() = default;
    // False, with nothing started, when the watching thread cannot be made.
    virtual bool start(const ClientIdentity& identity, Changed changed) = 0;
    virtual void stop() = 0;
};

// The watch of the recording this build has (see makeSoundInput()).
std::unique_ptr<ListingWatch> makeListingWatch();

}  // namespace tessaril
