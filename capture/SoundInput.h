#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tessaril {
class BlockQueue;
}

// What is recorded: unsigned 8-bit samples, cut into blocks that wait in a queue of `buffers`.
struct CaptureFormat {
    int sampleRate = 0;  // samples per second
    int channels = 0;
    int blockBytes = 0;  // bytes per block handed on
    int buffers = 0;     // blocks in rotation between the recording and the analysing thread
};

// How the program shows itself to the sound server: mixers list the recording under this
// name and icon, and remember the user's choice of input for it under the application id.
struct ClientIdentity {
    std::string applicationName;
    std::string applicationId;  // the desktop entry's id; also its icon's name
    std::string version;
    std::string streamName;  // what the recording is, in a mixer's list of recordings
};

// What a recording reports. Calls come from the recording's own thread.
class SoundInputListener {
public:
    virtual void blocksQueued() = 0;      // whole blocks wait in the queue
    // Recording began: after start(), or after recordingLost(). Following a new default input
    // to another source is the same recording going on and is not told.
    virtual void recordingStarted() = 0;
    virtual void recordingLost() = 0;  // a started recording ended by itself
protected:
    ~SoundInputListener() = default;
};

// A recording of the system's default input that keeps itself going: it waits for a sound
// server and a default source when there are none, follows the default when the user changes
// it, and starts again after the server or the source went away. Every call returns at once;
// the sound server is asked and answers in the background.
class SoundInput {
public:
    virtual ~SoundInput() = default;

    // Starts watching for the default input and recording from it, cutting blocks into
    // `queue`. Both `queue` and `listener` must outlive stop(). False, with nothing started,
    // for a format no server records or when the recording's thread cannot be made; a missing
    // server or input is waited for, not a failure.
    virtual bool start(const CaptureFormat& format, const ClientIdentity& identity, tessaril::BlockQueue& queue,
                       SoundInputListener& listener) = 0;
    // Stops recording and watching; no listener call is made once it has returned.
    virtual void stop() = 0;
    // The queue has room again: take in what the server has recorded meanwhile.
    virtual void resume() = 0;
};

// The recording this platform has: libpulse's (PulseAudio, and PipeWire through pipewire-pulse)
// where it is built in, Qt Multimedia's elsewhere.
std::unique_ptr<SoundInput> makeSoundInput();
