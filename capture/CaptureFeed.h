#pragma once

#include "BlockCutter.h"
#include "BlockQueue.h"
#include "RetryBackoff.h"
#include "CaptureFormat.h"
#include "SourceKind.h"
#include "Trouble.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaril {

// Where every backend puts what it records: the one path from a sound device into the queue
// of whole blocks, and the one account of whether a recording runs. A backend only says what
// its device did (a stream began, sound came, sound was dropped, the stream was lost, it
// cannot record and why); the cutting into blocks, the queue, and telling the listener once
// of each start and loss happen here.
//
// What the computer plays goes on while nothing plays: an idle output delivers nothing (a
// loopback stream sends no packets, a suspended sink's monitor stops), and a program that
// stopped playing has nothing to deliver, but the display's time must go on. While such a
// recording (keepsTime()) gets no sound, keepTime() adds a block of silence every block's
// length, once IdleBlocks blocks' time has passed without sound. A recording of an input gets
// no such blocks: sound that was not heard makes no block.
//
// Made before the recording starts; from then on only the recording's thread calls it, while
// the listener's side takes blocks out of queue() from its own thread.
class CaptureFeed {
public:
    using Clock = std::chrono::steady_clock;

    // Told from the recording's thread.
    class Listener {
    public:
        virtual void blocksQueued() = 0;  // whole blocks wait in the queue
        // Recording began: after the start, or after recordingLost(). A new stream that follows
        // a new default is the same recording going on and is not told.
        virtual void recordingStarted() = 0;
        virtual void recordingLost() = 0;  // a started recording ended by itself
        // An attempt to record failed, and why, with the sound system's own words for it (its
        // error code or message); told again only when that changes or sound was heard since.
        // Trouble::None once sound is heard again after a reason was told. Silence added to
        // keep time is not sound heard: it neither ends a reason nor makes its repeat news.
        virtual void cannotRecord(Trouble why, const std::string& detail) = 0;
        // The backend waits this long before its next attempt (for the log: each attempt shows).
        virtual void retrying(int waitMs) = 0;

    protected:
        ~Listener() = default;
    };

    // A recording that keeps time and gets no sound for this many blocks' time is taken as
    // idle: silence fills in from then on.
    static constexpr int IdleBlocks = 3;

    CaptureFeed(SourceKind source, const CaptureFormat& format, Listener& listener);

    const CaptureFormat& format() const { return captureFormat; }
    BlockQueue& queue() { return blocks; }

    // A stream began recording: the unfinished block of any stream before it is dropped, and
    // the listener hears recordingStarted() unless the recording already ran.
    void started(Clock::time_point now = Clock::now());
    // The recording ended without being stopped: the unfinished block is dropped and the
    // listener hears recordingLost() if it had heard recordingStarted().
    void lost();
    // What the device did, not why: the stream, device or program is gone, or was never there.
    // A recording that keeps time goes on in silence while the sound server (or the audio
    // service) is there, since the output or the program plays nothing then, and starts doing
    // so if it had not begun; any other recording is lost. True when time goes on.
    bool gone(bool serverThere, Clock::time_point now = Clock::now());
    // The wait before the next attempt after a failure or a loss: soon at first, then ever
    // longer up to RetryBackoff's longest. It starts over once a block of sound was heard.
    int retryWaitMs();
    // An attempt failed for this reason; `detail` is the sound system's code or message.
    void cannotRecord(Trouble why, const std::string& detail);

    // Cuts recorded sound into whole blocks while the queue has room; returns how many bytes
    // of `bytes` it took. The rest is for a later call, once the queue has room again.
    std::size_t feed(std::span<const std::uint8_t> bytes, Clock::time_point now = Clock::now());
    // The device has sound for us, taken now or once the queue has room: no silence is due
    // while it waits, or silence would be logged ahead of sound that was heard before it.
    void soundArrived(Clock::time_point now = Clock::now());
    // Bytes feed() can take now: to the end of the unfinished block and every free block.
    std::size_t room() const;
    // Sound was dropped before what comes next: the unfinished block is dropped too, so that
    // no block joins sound from both sides of the gap.
    void hole() { cutter.restart(); }
    std::size_t unfinishedBytes() const { return cutter.pending(); }

    // Adds the blocks of silence that are due by `now`, if any (see above).
    void keepTime(Clock::time_point now = Clock::now());
    // When keepTime() must be called next for the silence to come on time; Clock's end of
    // time when no silence can become due (an input, or no recording).
    Clock::time_point silenceDue() const;

private:
    std::size_t cut(std::span<const std::uint8_t> bytes, std::size_t maxBlocks, bool heard);

    const SourceKind kind;
    const CaptureFormat captureFormat;
    Listener& listener;
    BlockQueue blocks;
    BlockCutter cutter;
    const std::vector<std::uint8_t> silence;  // a block of it
    const Clock::duration blockTime;
    Clock::time_point nextSilence;
    bool recording = false;  // recordingStarted() told, and recordingLost() not since
    RetryBackoff backoff;
    Trouble told = Trouble::None;
    std::string toldDetail;
};

}  // namespace tessaril
