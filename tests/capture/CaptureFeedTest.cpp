// The one path from every backend into the queue: blocks, the reports of a recording's start
// and loss, the reasons it cannot record, and the silence that keeps time while nothing plays.

#include "CaptureFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using tessaril::CaptureFeed;
using tessaril::CaptureFormat;
using tessaril::SourceKind;
using tessaril::Trouble;
using namespace std::chrono_literals;

namespace {

// Blocks of 100 bytes at 1000 samples a second: a block is 100 ms, as the program's are.
constexpr CaptureFormat Format{1000, 1, 100, 4};
constexpr auto BlockTime = 100ms;
const CaptureFeed::Clock::time_point T0{};
using Blocks = std::vector<std::vector<std::uint8_t>>;

struct Told final : CaptureFeed::Listener {
    void blocksQueued() override { ++queued; }
    void recordingStarted() override { reports.push_back("started"); }
    void recordingLost() override { reports.push_back("lost"); }
    void cannotRecord(Trouble why, const std::string& detail) override
    {
        reports.push_back("cannot " + std::to_string(static_cast<int>(why)) + " " + detail);
    }
    void retrying(int) override {}  // the waits are the feed's answers, checked where asked
    int queued = 0;
    std::vector<std::string> reports;
};

std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t value)
{
    return std::vector<std::uint8_t>(count, value);
}

Blocks drain(CaptureFeed& feed)
{
    Blocks blocks;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(Format.blockBytes));
    while (feed.queue().pop(block))
        blocks.push_back(block);
    return blocks;
}

}  // namespace

TEST(CaptureFeed, CutsWholeBlocksWhileTheQueueHasRoom)
{
    Told told;
    CaptureFeed feed(SourceKind::Input, Format, told);
    EXPECT_EQ(feed.room(), 400u);
    EXPECT_EQ(feed.feed(bytes(150, 7), T0), 150u);
    EXPECT_EQ(told.queued, 1);
    EXPECT_EQ(feed.unfinishedBytes(), 50u);
    EXPECT_EQ(feed.room(), 250u);  // the unfinished block's rest and three free blocks

    // More than there is room for: the rest is left for later, not dropped.
    EXPECT_EQ(feed.feed(bytes(400, 8), T0), 250u);
    EXPECT_EQ(feed.room(), 0u);
    EXPECT_EQ(feed.feed(bytes(10, 9), T0), 0u);
    const auto blocks = drain(feed);
    ASSERT_EQ(blocks.size(), 4u);
    auto joined = bytes(100, 8);
    std::fill_n(joined.begin(), 50, std::uint8_t{7});
    EXPECT_EQ(blocks[1], joined);

    // A hole drops only the unfinished block.
    feed.feed(bytes(30, 1), T0);
    feed.hole();
    feed.feed(bytes(100, 2), T0);
    EXPECT_EQ(drain(feed), Blocks{bytes(100, 2)});
}

TEST(CaptureFeed, TellsEachStartAndLossOnce)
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
        CaptureFeed feed(SourceKind::Input, Format, told);
        for (const std::string step : c.steps)
            step == "started" ? feed.started(T0) : feed.lost();
        EXPECT_EQ(told.reports, c.reports) << c.name;
    }
}

TEST(CaptureFeed, AStartOrALossDropsTheUnfinishedBlock)
{
    Told told;
    CaptureFeed feed(SourceKind::Input, Format, told);
    feed.started(T0);
    feed.feed(bytes(60, 1), T0);
    feed.started(T0);  // a new stream: its sound starts a block of its own
    feed.feed(bytes(100, 2), T0);
    feed.feed(bytes(60, 3), T0);
    feed.lost();
    feed.started(T0);
    feed.feed(bytes(100, 4), T0);
    EXPECT_EQ(drain(feed), (Blocks{bytes(100, 2), bytes(100, 4)}));
}

TEST(CaptureFeed, ReasonsAreToldWhenTheyChangeAndAgainAfterSound)
{
    Told told;
    CaptureFeed feed(SourceKind::Input, Format, told);
    feed.cannotRecord(Trouble::NoServer, "refused");
    feed.cannotRecord(Trouble::NoServer, "refused");  // every retry fails alike: told once
    feed.cannotRecord(Trouble::NoDevice, "no source");
    feed.started(T0);
    feed.feed(bytes(99, 5), T0);
    feed.cannotRecord(Trouble::NoDevice, "no source");  // no block since: still the same news
    feed.feed(bytes(1, 5), T0);                         // a block heard: the reason is past
    feed.cannotRecord(Trouble::NoDevice, "no source");  // and news again
    const std::string noServer = "cannot " + std::to_string(int(Trouble::NoServer)) + " refused";
    const std::string noDevice = "cannot " + std::to_string(int(Trouble::NoDevice)) + " no source";
    const std::string heard = "cannot " + std::to_string(int(Trouble::None)) + " ";
    EXPECT_EQ(told.reports, (std::vector<std::string>{noServer, noDevice, "started", heard, noDevice}));
}

// Silence added to keep time is not sound heard: the reason told stays told (no Trouble::None),
// and told again it is no news. Only a block of sound ends it.
TEST(CaptureFeed, AddedSilenceNeitherEndsAReasonNorRenewsIt)
{
    Told told;
    CaptureFeed feed(SourceKind::Program, Format, told);
    feed.started(T0);
    feed.cannotRecord(Trouble::NoDevice, "not playing");
    const auto idle = T0 + CaptureFeed::IdleBlocks * BlockTime;
    feed.keepTime(idle + 4 * BlockTime);
    EXPECT_FALSE(drain(feed).empty());  // the silence came
    feed.cannotRecord(Trouble::NoDevice, "not playing");
    feed.feed(bytes(100, 7), idle + 4 * BlockTime);
    const std::string notPlaying = "cannot " + std::to_string(int(Trouble::NoDevice)) + " not playing";
    const std::string heard = "cannot " + std::to_string(int(Trouble::None)) + " ";
    EXPECT_EQ(told.reports, (std::vector<std::string>{"started", notPlaying, heard}));
}

// What is played: while no sound comes, a block of silence every block's time once the idle
// wait has passed; the sound cut short ends in silence; sound that comes back starts a block.
TEST(CaptureFeed, AnIdleOutputKeepsTimeInSilence)
{
    Told told;
    CaptureFeed feed(SourceKind::Playback, Format, told);
    EXPECT_EQ(feed.silenceDue(), CaptureFeed::Clock::time_point::max());  // not recording
    feed.started(T0);
    feed.feed(bytes(140, 200), T0);
    const auto idle = T0 + CaptureFeed::IdleBlocks * BlockTime;
    EXPECT_EQ(feed.silenceDue(), idle);

    feed.keepTime(idle - 1ms);
    EXPECT_EQ(drain(feed).size(), 1u);  // the sound's own block, nothing more yet
    feed.keepTime(idle);
    auto padded = bytes(100, 128);
    std::fill_n(padded.begin(), 40, std::uint8_t{200});
    EXPECT_EQ(drain(feed), Blocks{padded});
    feed.keepTime(idle + 3 * BlockTime + 50ms);  // called late: every block's time owes one
    EXPECT_EQ(drain(feed), Blocks(3, bytes(100, 128)));
    EXPECT_EQ(feed.silenceDue(), idle + 4 * BlockTime);

    feed.feed(bytes(100, 9), idle + 4 * BlockTime - 1ms);  // sound again, just before the next silence
    feed.keepTime(idle + 4 * BlockTime);
    EXPECT_EQ(drain(feed), Blocks{bytes(100, 9)});
    EXPECT_EQ(feed.silenceDue(), idle + 4 * BlockTime - 1ms + CaptureFeed::IdleBlocks * BlockTime);

    // A full queue takes no silence, and none piles up for later.
    feed.keepTime(T0 + 100s);
    EXPECT_EQ(feed.queue().queuedBlocks(), 4u);
    drain(feed);
    feed.keepTime(T0 + 100s + 1ms);
    EXPECT_EQ(drain(feed).size(), 0u);
    EXPECT_EQ(told.reports, std::vector<std::string>{"started"});  // idle is not lost
}

// Sound the device signals while the queue is full waits in the device's buffer: the idle
// clock starts again from the signal, so no silence is logged ahead of that sound.
TEST(CaptureFeed, SoundWaitingForRoomHoldsTheSilenceBack)
{
    Told told;
    CaptureFeed feed(SourceKind::Playback, Format, told);
    feed.started(T0);
    for (int i = 0; i < 4; ++i)
        feed.feed(bytes(100, 9), T0);  // the queue is full: the reader is held up
    const auto late = T0 + CaptureFeed::IdleBlocks * BlockTime + 200ms;
    feed.soundArrived(late - 1ms);  // more sound came, and waits
    drain(feed);
    feed.keepTime(late);
    EXPECT_EQ(feed.queue().queuedBlocks(), 0u);
    EXPECT_EQ(feed.feed(bytes(100, 5), late), 100u);  // the waiting sound comes next, not silence
    EXPECT_EQ(drain(feed), Blocks{bytes(100, 5)});
}

// A backend says only that its device went (and whether the server stays); the feed decides:
// an output or a program goes on in silence while the server is there, anything else is lost.
TEST(CaptureFeed, WhatGoesOnWhenTheDeviceGoes)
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
        CaptureFeed feed(c.kind, Format, told);
        if (c.recordedBefore)
            feed.started(T0);
        EXPECT_EQ(feed.gone(c.serverThere, T0), c.goesOn) << c.name;
        EXPECT_EQ(told.reports, c.reports) << c.name;
        const auto later = T0 + (CaptureFeed::IdleBlocks + 1) * BlockTime;
        feed.keepTime(later);
        EXPECT_EQ(drain(feed).empty(), !c.goesOn) << c.name << ": silence while it goes on, none when lost";
    }
}

// The wait before the next attempt doubles up to a second, and starts over once a block of
// sound was heard; silence added to keep time does not count as heard.
TEST(CaptureFeed, RetryWaitsGrowUntilSoundIsHeard)
{
    Told told;
    CaptureFeed feed(SourceKind::Playback, Format, told);
    EXPECT_EQ((std::vector<int>{feed.retryWaitMs(), feed.retryWaitMs(), feed.retryWaitMs()}),
              (std::vector<int>{100, 200, 400}));
    feed.started(T0);
    feed.keepTime(T0 + 10 * BlockTime);
    drain(feed);
    EXPECT_EQ(feed.retryWaitMs(), 800);
    feed.feed(bytes(100, 3), T0 + 10 * BlockTime);
    EXPECT_EQ(feed.retryWaitMs(), 100);
}

TEST(CaptureFeed, TheInputAndALostRecordingMakeNoSilence)
{
    for (const SourceKind source : {SourceKind::Input, SourceKind::Playback}) {
        Told told;
        CaptureFeed feed(source, Format, told);
        feed.started(T0);
        if (source == SourceKind::Playback)
            feed.lost();
        feed.keepTime(T0 + 10s);
        EXPECT_EQ(feed.silenceDue(), CaptureFeed::Clock::time_point::max());
        EXPECT_EQ(drain(feed).size(), 0u) << (source == SourceKind::Input ? "input" : "lost playback");
    }
}
