// What the WASAPI recording records when it is told an endpoint or a program by name, against
// a made-up machine (FakeAudio.h): the paths wine cannot take, loopback on a named output,
// endpoints unplugged and plugged in again, and one program's sound.

#include "WasapiInput.h"
#include "CaptureFeed.h"
#include "FakeAudio.h"
#include "RetryBackoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tessaril::CaptureFeed;
using tessaril::SoundSource;
using tessaril::SourceKind;
using tessaril::Trouble;
using tessaril::WasapiInput;
using namespace std::chrono_literals;

namespace {

const tessaril::CaptureFormat Recording{44100, 1, 4410, 4};
// Generous: a loaded machine, and wine.
constexpr auto WaitLimit = 20s;

const char* nameOf(Trouble why)
{
    switch (why) {
    case Trouble::None:
        return "None";
    case Trouble::NoServer:
        return "NoServer";
    case Trouble::NoDevice:
        return "NoDevice";
    case Trouble::AccessDenied:
        return "AccessDenied";
    case Trouble::DeviceInUse:
        return "DeviceInUse";
    case Trouble::PlaybackUnsupported:
        return "PlaybackUnsupported";
    case Trouble::Other:
        break;
    }
    return "Other";
}

// What the feed told, in order: "started", "lost", "cannot REASON", "block VALUE" (a block of
// one value; "block mixed" otherwise), and the test's own marks.
class Heard final : public CaptureFeed::Listener {
public:
    CaptureFeed* feed = nullptr;

    void blocksQueued() override
    {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(Recording.blockBytes));
        while (feed->queue().pop(block)) {
            const bool even = std::all_of(block.begin(), block.end(), [&](std::uint8_t x) { return x == block[0]; });
            add(even ? "block " + std::to_string(block[0]) : "block mixed");
        }
    }
    void recordingStarted() override { add("started"); }
    void recordingLost() override { add("lost"); }
    void cannotRecord(Trouble why, const std::string& detail) override
    {
        add(std::string("cannot ") + nameOf(why));
        const std::lock_guard<std::mutex> hold(lock);
        details.push_back(detail);
    }
    void retrying(int) override {}  // the attempts themselves are counted (AudioService::attempts)
    void mark(const std::string& what) { add("mark " + what); }

    // The index of the first `event` from `after` on; fails the test when none comes in time.
    std::size_t waitFor(const std::string& event, std::size_t after = 0)
    {
        std::unique_lock<std::mutex> hold(lock);
        std::size_t found = std::string::npos;
        const bool came = changed.wait_for(hold, WaitLimit, [&] {
            const auto at =
                std::find(told.begin() + static_cast<std::ptrdiff_t>(std::min(after, told.size())), told.end(), event);
            found = static_cast<std::size_t>(at - told.begin());
            return at != told.end();
        });
        EXPECT_TRUE(came) << "'" << event << "' never came; heard: " << listed(hold);
        return came ? found : told.size();
    }
    std::vector<std::string> events()
    {
        const std::lock_guard<std::mutex> hold(lock);
        return told;
    }
    std::size_t count(const std::string& event)
    {
        const std::lock_guard<std::mutex> hold(lock);
        return static_cast<std::size_t>(std::count(told.begin(), told.end(), event));
    }
    std::vector<std::string> troubleDetails()
    {
        const std::lock_guard<std::mutex> hold(lock);
        return details;
    }

private:
    void add(const std::string& event)
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            told.push_back(event);
        }
        changed.notify_all();
    }
    std::string listed(const std::unique_lock<std::mutex>&) const
    {
        std::string all;
        for (const std::string& event : told)
            all += event + ", ";
        return all;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> told;
    std::vector<std::string> details;
};

// The recording of one source on the fake machine, as the window would run it.
struct Recorder {
    Recorder(const std::shared_ptr<fake::AudioService>& service, const SoundSource& source)
        : feed(source.kind, Recording, heard), input(service)
    {
        heard.feed = &feed;
        EXPECT_TRUE(input.start(source, {}, feed));
    }
    ~Recorder() { input.stop(); }

    Heard heard;
    CaptureFeed feed;
    WasapiInput input;
};

// Waits until `holds` is true of the fake machine (asked under its lock).
bool waitUntil(const std::function<bool()>& holds)
{
    const auto limit = std::chrono::steady_clock::now() + WaitLimit;
    while (std::chrono::steady_clock::now() < limit) {
        {
            const fake::Hold hold(fake::lock());
            if (holds())
                return true;
        }
        std::this_thread::sleep_for(5ms);  // the machine tells of no change: it is looked at again
    }
    return false;
}

// A block's worth of one value, as one packet.
fake::Packet block(std::uint8_t value)
{
    return {std::vector<std::uint8_t>(static_cast<std::size_t>(Recording.blockBytes), value),
            static_cast<UINT32>(Recording.blockBytes), 0};
}

// The mix of the outputs where a program plays: a program is recorded in float stereo at the
// rate the engine mixes at.
const fake::Asked EngineMix{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 44100};

// A block's worth of one value as one packet of a program's recording: float stereo, both
// channels at the float that becomes `value`.
fake::Packet programBlock(std::uint8_t value)
{
    const float sample = (value - 128) / 128.0f;
    const auto frames = static_cast<std::size_t>(Recording.blockBytes);
    fake::Packet packet{std::vector<std::uint8_t>(frames * 2 * sizeof sample), static_cast<UINT32>(frames), 0};
    for (std::size_t i = 0; i < packet.data.size(); i += sizeof sample)
        std::memcpy(packet.data.data() + i, &sample, sizeof sample);
    return packet;
}

std::vector<DWORD> activated(fake::AudioService& service)
{
    const fake::Hold hold(fake::lock());
    return service.activated;
}

int activations(fake::Endpoint& endpoint)
{
    const fake::Hold hold(fake::lock());
    return endpoint.activations;
}

}  // namespace

// An input or an output chosen by its id is recorded, loopback for an output, while a
// recording that follows the default records the default; when the default changes, the one
// that follows it moves and the named one's stream goes on untouched.
TEST(WasapiInput, ANamedEndpointIsRecordedWhateverTheDefault)
{
    const struct {
        const char* name;
        SourceKind kind;
        EDataFlow flow;
    } cases[] = {
        {"an input", SourceKind::Input, eCapture},
        {"an output", SourceKind::Playback, eRender},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = std::make_shared<fake::AudioService>();
        fake::Endpoint usual(L"{usual}", c.flow), chosen(L"{chosen}", c.flow), later(L"{later}", c.flow);
        for (fake::Endpoint* endpoint : {&usual, &chosen, &later}) {
            endpoint->mix = fake::Mix8;
            // A capture endpoint delivers all the time, silence included.
            if (c.kind == SourceKind::Input)
                endpoint->idle = 128;
            service->enumerator.add(*endpoint);
        }
        service->enumerator.makeDefault(usual);
        Recorder named(service, {c.kind, "{chosen}", "Chosen"});
        Recorder following(service, {c.kind});

        named.heard.waitFor("started");
        following.heard.waitFor("started");
        // An input's silence comes in packets of its own between ours, so a block's worth of
        // sound may start anywhere in a block: two in a row give at least one whole block.
        chosen.deliver({block(70), block(70)});
        usual.deliver({block(210), block(210)});
        named.heard.waitFor("block 70");
        following.heard.waitFor("block 210");
        {
            const fake::Hold hold(fake::lock());
            ASSERT_FALSE(chosen.flags.empty());
            for (const DWORD flags : chosen.flags)
                EXPECT_EQ((flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0, c.kind == SourceKind::Playback);
        }

        const int streams = activations(chosen);
        service->enumerator.makeDefault(later);
        EXPECT_TRUE(waitUntil([&] { return later.activations > 0; })) << "the default's recording did not move";
        chosen.deliver({block(71), block(71)});
        named.heard.waitFor("block 71");
        EXPECT_EQ(activations(chosen), streams) << "the named stream was made anew";
        EXPECT_EQ(named.heard.count("block 210"), 0u);
        EXPECT_EQ(named.heard.count("lost"), 0u);
    }
}

// A named input that is unplugged is told as no device and waited for: the default, which goes
// on delivering, is not recorded instead. Plugged in again, it is recorded again, and the
// reason is taken back only once its sound is heard.
TEST(WasapiInput, ANamedInputUnpluggedIsWaitedForAndNotReplaced)
{
    const auto service = std::make_shared<fake::AudioService>();
    fake::Endpoint usual(L"{usual}", eCapture), chosen(L"{chosen}", eCapture);
    for (fake::Endpoint* endpoint : {&usual, &chosen}) {
        endpoint->mix = fake::Mix8;
        service->enumerator.add(*endpoint);
    }
    service->enumerator.makeDefault(usual);
    Recorder named(service, {SourceKind::Input, "{chosen}", "Chosen"});
    Recorder following(service, {SourceKind::Input});
    named.heard.waitFor("started");
    following.heard.waitFor("started");
    chosen.deliver({block(60)});
    named.heard.waitFor("block 60");

    service->enumerator.setState(chosen, DEVICE_STATE_UNPLUGGED);
    const std::size_t gone = named.heard.waitFor("cannot NoDevice");
    named.heard.waitFor("lost");
    usual.deliver({block(200)});
    following.heard.waitFor("block 200");
    EXPECT_EQ(named.heard.count("block 200"), 0u) << "the default was recorded in the named input's place";

    service->enumerator.setState(chosen, DEVICE_STATE_ACTIVE);
    const std::size_t back = named.heard.waitFor("started", gone);
    named.heard.mark("fed");
    chosen.deliver({block(61)});
    const std::size_t heardAgain = named.heard.waitFor("cannot None", back);
    named.heard.waitFor("block 61", back);
    const std::vector<std::string> events = named.heard.events();
    const auto fed = std::find(events.begin(), events.end(), "mark fed") - events.begin();
    EXPECT_GT(static_cast<std::ptrdiff_t>(heardAgain), fed) << "the reason was taken back before sound came";
}

// A program that plays nothing is silence that keeps time, told as not playing; once it plays,
// its process is recorded by process loopback (another program's is not), and its sound ends
// the reason.
TEST(WasapiInput, AProgramIsSilenceUntilItPlays)
{
    const auto service = std::make_shared<fake::AudioService>();
    fake::Endpoint speakers(L"{speakers}", eRender), player(L"", eRender), other(L"", eRender);
    speakers.mix = EngineMix;
    service->enumerator.add(speakers);
    service->enumerator.makeDefault(speakers);
    service->programs = {{1001, "player"}, {1002, "other"}};
    service->loopback = {{1001, &player}, {1002, &other}};
    Recorder recorder(service, {SourceKind::Program, "player", "Player"});
    recorder.heard.waitFor("cannot NoDevice");
    recorder.heard.waitFor("started");
    recorder.heard.waitFor("block 128");
    EXPECT_TRUE(activated(*service).empty());

    const std::size_t plays = recorder.heard.waitFor("started");
    speakers.play({{1002, L"Other"}, {1001, L""}});
    EXPECT_TRUE(waitUntil([&] { return !service->activated.empty(); }));
    player.deliver({programBlock(80)});
    recorder.heard.waitFor("block 80");
    EXPECT_GT(recorder.heard.waitFor("cannot None"), plays);
    EXPECT_EQ(activated(*service), std::vector<DWORD>{1001});
    const fake::Hold hold(fake::lock());
    for (const DWORD flags : player.flags)
        EXPECT_NE(flags & AUDCLNT_STREAMFLAGS_LOOPBACK, 0u);
}

// A program that goes on playing in a new process (a player restarted, a browser's new tab
// process) is followed there, and the recording goes on without a loss.
TEST(WasapiInput, AProgramIsFollowedToItsNewProcess)
{
    const auto service = std::make_shared<fake::AudioService>();
    fake::Endpoint speakers(L"{speakers}", eRender), first(L"", eRender), second(L"", eRender);
    speakers.mix = EngineMix;
    service->enumerator.add(speakers);
    service->enumerator.makeDefault(speakers);
    service->programs = {{1001, "player"}, {1003, "Player"}};
    service->loopback = {{1001, &first}, {1003, &second}};
    speakers.play({{1001, L"", AudioSessionStateActive}});
    Recorder recorder(service, {SourceKind::Program, "player", "Player"});
    EXPECT_TRUE(waitUntil([&] { return !service->activated.empty(); }));
    first.deliver({programBlock(80)});
    recorder.heard.waitFor("block 80");

    speakers.play({{1001, L"", AudioSessionStateExpired}, {1003, L"", AudioSessionStateActive}});
    EXPECT_TRUE(waitUntil([&] { return service->activated.size() == 2; }));
    second.deliver({programBlock(81)});
    recorder.heard.waitFor("block 81");
    EXPECT_EQ(activated(*service), (std::vector<DWORD>{1001, 1003}));
    EXPECT_EQ(recorder.heard.count("lost"), 0u);
}

// A program that plays from more than one process is recorded where it plays now: of two
// processes of its own, the one whose session turns active while the first's goes quiet (still
// listed); of helpers started by one main process (a browser's), the main process, whose
// recording takes in every helper it started, so that a helper that starts playing is heard
// without a new stream. A process that started the main one but runs another program is
// not climbed to.
TEST(WasapiInput, AProgramIsRecordedWhereItPlaysNow)
{
    const struct {
        const char* name;
        std::map<DWORD, DWORD> parents;
        std::vector<DWORD> activated;
    } cases[] = {
        {"two processes of their own", {}, {1001, 1003}},
        {"helpers of one main process", {{1001, 1000}, {1003, 1000}, {1000, 500}}, {1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = std::make_shared<fake::AudioService>();
        fake::Endpoint speakers(L"{speakers}", eRender), main(L"", eRender), first(L"", eRender), second(L"", eRender);
        speakers.mix = EngineMix;
        service->enumerator.add(speakers);
        service->enumerator.makeDefault(speakers);
        service->programs = {{500, "explorer"}, {1000, "browser"}, {1001, "browser"}, {1003, "Browser"}};
        service->parents = c.parents;
        service->loopback = {{1000, &main}, {1001, &first}, {1003, &second}};
        speakers.play({{1001, L"", AudioSessionStateActive}});
        Recorder recorder(service, {SourceKind::Program, "browser", "Browser"});
        EXPECT_TRUE(waitUntil([&] { return !service->activated.empty(); }));
        service->loopback.at(activated(*service).front())->deliver({programBlock(80)});
        recorder.heard.waitFor("block 80");

        int lists = 0;
        {
            const fake::Hold hold(fake::lock());
            lists = speakers.sessionLists;
            speakers.play({{1001, L"", AudioSessionStateInactive}, {1003, L"", AudioSessionStateActive}});
        }
        // Looked at again, whole, since the helper started: the recording has gone where it goes.
        EXPECT_TRUE(waitUntil(
            [&] { return speakers.sessionLists >= lists + 3 && service->activated.size() >= c.activated.size(); }));
        service->loopback.at(c.activated.back())->deliver({programBlock(81)});
        recorder.heard.waitFor("block 81");
        EXPECT_EQ(activated(*service), c.activated);
        EXPECT_EQ(recorder.heard.count("lost"), 0u);
    }
}

// Where Windows cannot record one program (too old, process loopback refused, no session
// list as under wine), the feed hears that it is unsupported, with the reason in words, and the
// recording asks again on the backoff: never sooner, never claiming to record.
TEST(WasapiInput, OneProgramWhereWindowsCannotIsUnsupportedAndAskedAgainOnTheBackoff)
{
    constexpr const char* TooOld = "This version of Windows cannot record one program's sound alone.";
    const struct {
        const char* name;
        std::string missing;
        HRESULT activation;
        HRESULT sessionList;
        std::string detail;  // where the reason says it in words of its own
    } cases[] = {
        {"Windows before process loopback", TooOld, S_OK, S_OK, TooOld},
        {"process loopback refused", "", E_NOTIMPL, S_OK, ""},
        {"no session list", "", S_OK, E_NOTIMPL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = std::make_shared<fake::AudioService>();
        fake::Endpoint speakers(L"{speakers}", eRender), player(L"", eRender);
        speakers.sessionList = c.sessionList;
        service->enumerator.add(speakers);
        service->enumerator.makeDefault(speakers);
        service->missing = c.missing;
        service->activation = c.activation;
        service->programs = {{1001, "player"}};
        service->loopback = {{1001, &player}};
        speakers.play({{1001, L""}});
        Recorder recorder(service, {SourceKind::Program, "player", "Player"});
        recorder.heard.waitFor("cannot PlaybackUnsupported");
        constexpr std::size_t Attempts = 5;
        EXPECT_TRUE(waitUntil([&] { return service->attempts.size() >= Attempts; }));
        std::vector<fake::AudioService::Clock::time_point> attempts;
        {
            const fake::Hold hold(fake::lock());
            attempts = service->attempts;
        }
        tessaril::RetryBackoff backoff;
        for (std::size_t k = 1; k < attempts.size(); ++k) {
            // The wait is the backoff's, give or take the clock's rounding.
            const auto wait = std::chrono::milliseconds(backoff.next()) - 2ms;
            EXPECT_GE(attempts[k] - attempts[k - 1], wait) << "attempt " << k;
        }
        if (!c.detail.empty()) {
            EXPECT_EQ(recorder.heard.troubleDetails().front(), c.detail);
        }
        EXPECT_EQ(recorder.heard.count("started"), 0u);
        EXPECT_EQ(recorder.heard.count("cannot PlaybackUnsupported"), 1u);
    }
}
