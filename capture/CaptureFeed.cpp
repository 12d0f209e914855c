#include "CaptureFeed.h"

#include <algorithm>
#include <utility>

namespace tessaril {

namespace {

constexpr std::uint8_t ZeroLine = 128;  // unsigned 8-bit silence

CaptureFeed::Clock::duration blockTimeOf(const CaptureFormat& format)
{
    const long long samplesPerSecond = std::max(1LL, 1LL * format.sampleRate * std::max(format.channels, 1));
    return std::chrono::duration_cast<CaptureFeed::Clock::duration>(
        std::chrono::microseconds(1'000'000LL * format.blockBytes / samplesPerSecond));
}

}  // namespace

CaptureFeed::CaptureFeed(SourceKind source, const CaptureFormat& format, Listener& listener)
    : kind(source), captureFormat(format), listener(listener),
      blocks(static_cast<std::size_t>(std::max(format.buffers, 1)), static_cast<std::size_t>(format.blockBytes)),
      cutter(static_cast<std::size_t>(format.blockBytes)),
      silence(static_cast<std::size_t>(format.blockBytes), ZeroLine), blockTime(blockTimeOf(format))
{
}

void CaptureFeed::started(Clock::time_point now)
{
    cutter.restart();
    nextSilence = now + IdleBlocks * blockTime;
    if (!std::exchange(recording, true))
        listener.recordingStarted();
}

void CaptureFeed::lost()
{
    cutter.restart();
    if (std::exchange(recording, false))
        listener.recordingLost();
}

bool CaptureFeed::gone(bool serverThere, Clock::time_point now)
{
    if (!keepsTime(kind) || !serverThere) {
        lost();
        return false;
    }
    if (!recording)
        started(now);
    return true;  // the unfinished block of the last sound ends in silence (keepTime)
}

int CaptureFeed::retryWaitMs()
{
    const int waitMs = backoff.next();
    listener.retrying(waitMs);
    return waitMs;
}

void CaptureFeed::cannotRecord(Trouble why, const std::string& detail)
{
    if (why == told && detail == toldDetail)
        return;
    told = why;
    toldDetail = detail;
    listener.cannotRecord(why, detail);
}

std::size_t CaptureFeed::room() const
{
    const std::size_t free = blocks.freeBlocks();
    return free == 0 ? 0 : free * cutter.blockBytes() - cutter.pending();
}

std::size_t CaptureFeed::cut(std::span<const std::uint8_t> bytes, std::size_t maxBlocks, bool heard)
{
    bool queued = false;
    const std::size_t taken = cutter.feed(
        bytes, maxBlocks, [&](std::span<const std::uint8_t> block) { queued = blocks.push(block) || queued; });
    if (queued)
        listener.blocksQueued();
    if (heard && queued)
        backoff.reset();  // a later failure is news, tried soon again
    // A block of sound was heard: the reason is past, and one that comes back is news again.
    if (heard && queued && told != Trouble::None) {
        told = Trouble::None;
        toldDetail.clear();
        listener.cannotRecord(Trouble::None, {});
    }
    return taken;
}

std::size_t CaptureFeed::feed(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    const std::size_t taken = cut(bytes, blocks.freeBlocks(), true);
    if (taken > 0)
        soundArrived(now);
    return taken;
}

void CaptureFeed::soundArrived(Clock::time_point now)
{
    nextSilence = now + IdleBlocks * blockTime;
}

void CaptureFeed::keepTime(Clock::time_point now)
{
    if (now < silenceDue())
        return;
    // Every block's length since the silence became due owes one block; what the queue cannot
    // take now is skipped, as sound would be that found no room.
    const auto owed = 1 + (now - nextSilence) / blockTime;
    std::size_t room = blocks.freeBlocks();
    for (auto n = owed; n > 0 && room > 0; --n, --room)
        cut(std::span(silence).first(cutter.blockBytes() - cutter.pending()), 1, false);  // sound cut short ends in silence
    nextSilence += owed * blockTime;
}

CaptureFeed::Clock::time_point CaptureFeed::silenceDue() const
{
    if (!keepsTime(kind) || !recording || blockTime <= Clock::duration::zero())
        return Clock::time_point::max();
    return nextSilence;
}

}  // namespace tessaril
