// The one path from every backend into the queue: blocks, the reports of a recording's start
// and loss, the reasons it cannot record, and the silence that keeps time while nothing plays.

#include "CaptureSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using tessaril::CaptureFormat;
using tessaril::CaptureSink;
using tessaril::SourceKind;
using tessaril::Trouble;
using namespace std::chrono_literals;

namespace {

// Blocks of 100 bytes at 1000 samples a second: a block is 100 ms, as the program's are.
constexpr CaptureFormat Format{1000, 1, 100, 4};
constexpr auto BlockTime = 100ms;
const CaptureSink::Clock::time_point T0{};
using Blocks = std::vector<std::vector<std::uint8_t>>;

struct Told final : CaptureSink::Listener {
    void blocksQueued() override { ++queued; }
    void recordingStarted() override { reports.push_back("started"); }
    void recordingLost() override { reports.push_back("lost"); }
    void cannotRecord(Trouble why, const std::string& detail) override
    {
        reports.push_back("cannot " + std::to_string(static_cast<int>(why)) + " " + detail);
    }
    void retrying(int) override {}  // the waits are the sink's answers, checked where asked
    int queued = 0;
    std::vector<std::string> reports;
};

std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t value)
{
    return std::vector<std::uint8_t>(count, value);
}

Blocks drain(CaptureSink& sink)
{
    Blocks blocks;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(Format.blockBytes));
    while (sink.queue().pop(block))
        blocks.push_back(block);
    return blocks;
}

}  // namespace

TEST(CaptureSink, CutsWholeBlocksWhileTheQueueHasRoom)
{
    Told told;
    CaptureSink sink(SourceKind::Input, Format, told);
    EXPECT_EQ(sink.room(), 400u);
    EXPECT_EQ(sink.feed(bytes(150, 7), T0), 150u);
    EXPECT_EQ(told.queued, 1);
    EXPECT_EQ(sink.unfinishedBytes(), 50u);
    EXPECT_EQ(sink.room(), 250u);  // the unfinished block's rest and three free blocks

    // More than there is room for: the rest is left for later, not dropped.
    EXPECT_EQ(sink.feed(bytes(400, 8), T0), 250u);
    EXPECT_EQ(sink.room(), 0u);
    EXPECT_EQ(sink.feed(bytes(10, 9), T0), 0u);
    const auto blocks = drain(sink);
    ASSERT_EQ(blocks.size(), 4u);
    auto joined = bytes(100, 8);
    std::fill_n(joined.begin(), 50, std::uint8_t{7});
    EXPECT_EQ(blocks[1], joined);

    // A hole drops only the unfinished block.
    sink.feed(bytes(30, 1), T0);
    sink.hole();
    sink.feed(bytes(100, 2), T0);
    EXPECT_EQ(drain(sink), Blocks{bytes(100, 2)});
}

TEST(CaptureSink, TellsEachStartAndLossOnce)
{
    struct Case {
        const char* name;
        std::vector<const char*> steps;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases{
        {"a loss before any start is not one", {"lost"}, {}},
        {"a new stream while recording is the same recording", {"started", "started"}, {"started"}},
        {"lost twice", {"started", "lost", "lost"}, {"started", "lost"}},
        {"back after a loss", {"started", "lost", "started"}, {"started", "lost", "started"}},
    };
    for (const Case& c : cases) {
        Told told;
        CaptureSink sink(SourceKind::Input, Format, told);
        for (const std::string step : c.steps)
            step == "started" ? sink.started(T0) : sink.lost();
        EXPECT_EQ(told.reports, c.reports) << c.name;
    }
}

TEST(CaptureSink, AStartOrALossDropsTheUnfinishedBlock)
{
    Told told;
    CaptureSink sink(SourceKind::Input, Format, told);
    sink.started(T0);
    sink.feed(bytes(60, 1), T0);
    sink.started(T0);  // a new stream: its sound starts a block of its own
    sink.feed(bytes(100, 2), T0);
    sink.feed(bytes(60, 3), T0);
    sink.lost();
    sink.started(T0);
    sink.feed(bytes(100, 4), T0);
    EXPECT_EQ(drain(sink), (Blocks{bytes(100, 2), bytes(100, 4)}));
}

TEST(CaptureSink, ReasonsAreToldWhenTheyChangeAndAgainAfterSound)
{
    Told told;
    CaptureSink sink(SourceKind::Input, Format, told);
    sink.cannotRecord(Trouble::NoServer, "refused");
    sink.cannotRecord(Trouble::NoServer, "refused");  // every retry fails alike: told once
    sink.cannotRecord(Trouble::NoDevice, "no source");
    sink.started(T0);
    sink.feed(bytes(99, 5), T0);
    sink.cannotRecord(Trouble::NoDevice, "no source");  // no block since: still the same news
    sink.feed(bytes(1, 5), T0);                          // a block heard: the reason is past
    sink.cannotRecord(Trouble::NoDevice, "no source");  // and news again
    const std::string noServer = "cannot " + std::to_string(int(Trouble::NoServer)) + " refused";
    const std::string noDevice = "cannot " + std::to_string(int(Trouble::NoDevice)) + " no source";
    const std::string heard = "cannot " + std::to_string(int(Trouble::None)) + " ";
    EXPECT_EQ(told.reports, (std::vector<std::string>{noServer, noDevice, "started", heard, noDevice}));
}

// Silence added to keep time is not sound heard: the reason told stays told (no Trouble::None),
// and told again it is no news. Only a block of sound ends it.
TEST(CaptureSink, AddedSilenceNeitherEndsAReasonNorRenewsIt)
{
    Told told;
    CaptureSink sink(SourceKind::Program, Format, told);
    sink.started(T0);
    sink.cannotRecord(Trouble::NoDevice, "not playing");
    const auto idle = T0 + CaptureSink::IdleBlocks * BlockTime;
    sink.keepTime(idle + 4 * BlockTime);
    EXPECT_FALSE(drain(sink).empty());  // the silence came
    sink.cannotRecord(Trouble::NoDevice, "not playing");
    sink.feed(bytes(100, 7), idle + 4 * BlockTime);
    const std::string notPlaying = "cannot " + std::to_string(int(Trouble::NoDevice)) + " not playing";
    const std::string heard = "cannot " + std::to_string(int(Trouble::None)) + " ";
    EXPECT_EQ(told.reports, (std::vector<std::string>{"started", notPlaying, heard}));
}

// What is played: while no sound comes, a block of silence every block's time once the idle
// wait has passed; the sound cut short ends in silence; sound that comes back starts a block.
TEST(CaptureSink, AnIdleOutputKeepsTimeInSilence)
{
    Told told;
    CaptureSink sink(SourceKind::Playback, Format, told);
    EXPECT_EQ(sink.silenceDue(), CaptureSink::Clock::time_point::max());  // not recording
    sink.started(T0);
    sink.feed(bytes(140, 200), T0);
    const auto idle = T0 + CaptureSink::IdleBlocks * BlockTime;
    EXPECT_EQ(sink.silenceDue(), idle);

    sink.keepTime(idle - 1ms);
    EXPECT_EQ(drain(sink).size(), 1u);  // the sound's own block, nothing more yet
    sink.keepTime(idle);
    auto padded = bytes(100, 128);
    std::fill_n(padded.begin(), 40, std::uint8_t{200});
    EXPECT_EQ(drain(sink), Blocks{padded});
    sink.keepTime(idle + 3 * BlockTime + 50ms);  // called late: every block's time owes one
    EXPECT_EQ(drain(sink), Blocks(3, bytes(100, 128)));
    EXPECT_EQ(sink.silenceDue(), idle + 4 * BlockTime);

    sink.feed(bytes(100, 9), idle + 4 * BlockTime - 1ms);  // sound again, just before the next silence
    sink.keepTime(idle + 4 * BlockTime);
    EXPECT_EQ(drain(sink), Blocks{bytes(100, 9)});
    EXPECT_EQ(sink.silenceDue(), idle + 4 * BlockTime - 1ms + CaptureSink::IdleBlocks * BlockTime);

    // A full queue takes no silence, and none piles up for later.
    sink.keepTime(T0 + 100s);
    EXPECT_EQ(sink.queue().queuedBlocks(), 4u);
    drain(sink);
    sink.keepTime(T0 + 100s + 1ms);
    EXPECT_EQ(drain(sink).size(), 0u);
    EXPECT_EQ(told.reports, std::vector<std::string>{"started"});  // idle is not lost
}

// Sound the device signals while the queue is full waits in the device's buffer: the idle
// clock starts again from the signal, so no silence is logged ahead of that sound.
TEST(CaptureSink, SoundWaitingForRoomHoldsTheSilenceBack)
{
    Told told;
    CaptureSink sink(SourceKind::Playback, Format, told);
    sink.started(T0);
    for (int i = 0; i < 4; ++i)
        sink.feed(bytes(100, 9), T0);  // the queue is full: the reader is held up
    const auto late = T0 + CaptureSink::IdleBlocks * BlockTime + 200ms;
    sink.soundArrived(late - 1ms);  // more sound came, and waits
    drain(sink);
    sink.keepTime(late);
    EXPECT_EQ(sink.queue().queuedBlocks(), 0u);
    EXPECT_EQ(sink.feed(bytes(100, 5), late), 100u);  // the waiting sound comes next, not silence
    EXPECT_EQ(drain(sink), Blocks{bytes(100, 5)});
}

// A backend says only that its device went (and whether the server stays); the sink decides:
// an output or a program goes on in silence while the server is there, anything else is lost.
TEST(CaptureSink, WhatGoesOnWhenTheDeviceGoes)
{
    struct Case {
        const char* name;
        SourceKind kind;
        bool recordedBefore;
        bool serverThere;
        bool goesOn;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"an input", SourceKind::Input, true, true, false, {"started", "lost"}},
        {"an output, its server there", SourceKind::Playback, true, true, true, {"started"}},
        {"an output, its server gone", SourceKind::Playback, true, false, false, {"started", "lost"}},
        {"a program never heard", SourceKind::Program, false, true, true, {"started"}},
        {"a program, no server", SourceKind::Program, false, false, false, {}},
    };
    for (const Case& c : cases) {
        Told told;
        CaptureSink sink(c.kind, Format, told);
        if (c.recordedBefore)
            sink.started(T0);
        EXPECT_EQ(sink.gone(c.serverThere, T0), c.goesOn) << c.name;
        EXPECT_EQ(told.reports, c.reports) << c.name;
        const auto later = T0 + (CaptureSink::IdleBlocks + 1) * BlockTime;
        sink.keepTime(later);
        EXPECT_EQ(drain(sink).empty(), !c.goesOn) << c.name << ": silence while it goes on, none when lost";
    }
}

// The wait before the next attempt doubles up to a second, and starts over once a block of
// sound was heard; silence added to keep time does not count as heard.
TEST(CaptureSink, RetryWaitsGrowUntilSoundIsHeard)
{
    Told told;
    CaptureSink sink(SourceKind::Playback, Format, told);
    EXPECT_EQ((std::vector<int>{sink.retryWaitMs(), sink.retryWaitMs(), sink.retryWaitMs()}),
              (std::vector<int>{100, 200, 400}));
    sink.started(T0);
    sink.keepTime(T0 + 10 * BlockTime);
    drain(sink);
    EXPECT_EQ(sink.retryWaitMs(), 800);
    sink.feed(bytes(100, 3), T0 + 10 * BlockTime);
    EXPECT_EQ(sink.retryWaitMs(), 100);
}

TEST(CaptureSink, TheInputAndALostRecordingMakeNoSilence)
{
    for (const SourceKind source : {SourceKind::Input, SourceKind::Playback}) {
        Told told;
        CaptureSink sink(source, Format, told);
        sink.started(T0);
        if (source == SourceKind::Playback)
            sink.lost();
        sink.keepTime(T0 + 10s);
        EXPECT_EQ(sink.silenceDue(), CaptureSink::Clock::time_point::max());
        EXPECT_EQ(drain(sink).size(), 0u) << (source == SourceKind::Input ? "input" : "lost playback");
    }
}
