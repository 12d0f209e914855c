#pragma once

#include "ClientIdentity.h"
#include "SoundSource.h"

#include <memory>

namespace tessaril {

class CaptureFeed;

// A recording that keeps itself going, from the source it is told: it waits for a sound
// server and a device when there are none, follows the system's default when the user
// changes it (or, for one program, the program from stream to stream), and starts again
// after the server or the device went away. Every call returns at once; the sound system is
// asked and answers in the background. What it records, and whether it records, it tells the
// feed (the blocks, the queue and the reports live there).
class SoundInput {
public:
    virtual ~SoundInput() = default;

    // Starts watching for `source` and recording from it into `feed`, which must outlive
    // stop(). False, with nothing started, for a format no sound system records or when the
    // recording's thread cannot be made; a missing server, device or program is waited for,
    // not a failure. A source chosen by name is never replaced by another: while it is not
    // there, the feed is told so.
    virtual bool start(const SoundSource& source, const ClientIdentity& identity, CaptureFeed& feed) = 0;
    // Stops recording and watching; the feed is not called once it has returned.
    virtual void stop() = 0;
    // The queue has room again: take in what the device has recorded meanwhile.
    virtual void resume() = 0;
};

// The recording this build has: libpulse's (PulseAudio, and PipeWire through pipewire-pulse),
// WASAPI's on Windows, Qt Multimedia's elsewhere.
std::unique_ptr<SoundInput> makeSoundInput();

} // namespace tessaril
