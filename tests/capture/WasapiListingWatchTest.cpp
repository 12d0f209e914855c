// What the WASAPI watch lists, against a made-up machine (FakeAudio.h): the active endpoints,
// the programs that play, each once, and why programs are not offered where they cannot be
// recorded.

#include "WasapiListingWatch.h"
#include "FakeAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using tessaril::SoundSource;
using tessaril::SourceKind;
using tessaril::SourceListing;
using tessaril::WasapiListingWatch;
using namespace std::chrono_literals;

namespace {

constexpr auto WaitLimit = 20s;

// Every listing the watch told, in order.
class Told {
public:
    tessaril::ListingWatch::Changed changed()
    {
        return [this](const SourceListing& listing) {
            {
                const std::lock_guard<std::mutex> hold(lock);
                listings.push_back(listing);
            }
            arrived.notify_all();
        };
    }
    // The listing number `n` (from 1), once it came.
    SourceListing waitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> hold(lock);
        EXPECT_TRUE(arrived.wait_for(hold, WaitLimit, [&] { return listings.size() >= n; }))
            << "listing " << n << " never came";
        return listings.size() >= n ? listings[n - 1] : SourceListing{};
    }
    std::size_t count()
    {
        const std::lock_guard<std::mutex> hold(lock);
        return listings.size();
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<SourceListing> listings;
};

// A source as the test writes it: kind, name and the name shown.
struct Row {
    SourceKind kind;
    std::string name;
    std::string shown;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << tessaril::namesOf(row.kind).word << " " << row.name << " '" << row.shown << "'";
}

std::vector<Row> rows(const SourceListing& listing)
{
    std::vector<Row> all;
    for (const SoundSource& source : listing.sources)
        all.push_back({source.kind, source.name, source.shown});
    return all;
}

int sessionLists(fake::Endpoint& endpoint)
{
    const fake::Hold hold(fake::lock());
    return endpoint.sessionLists;
}

}  // namespace

// Inputs, then outputs, then programs: active endpoints only, by their ids and their names in
// the sound settings; each program once, by its executable's name and shown by its session's
// name where it has one; neither Windows' system sounds, nor Tessaril itself, nor a session
// that ended. Told again when a program starts playing or an output is unplugged (its
// programs with it), and only then.
TEST(WasapiListingWatch, ListsWhatCanBeRecorded)
{
    const auto service = std::make_shared<fake::AudioService>();
    fake::Endpoint microphone(L"{mic}", eCapture, L"USB Microphone"), line(L"{line}", eCapture, L"Line In"),
        speakers(L"{speakers}", eRender, L"Speakers"), hdmi(L"{hdmi}", eRender, L"HDMI Output");
    for (fake::Endpoint* endpoint : {&microphone, &line, &speakers, &hdmi})
        service->enumerator.add(*endpoint);
    line.setState(DEVICE_STATE_DISABLED);
    const DWORD ourselves = GetCurrentProcessId();
    service->programs = {{1001, "player"},   {1002, "player"},        {1003, "browser"}, {1004, "svchost"},
                         {1005, "finished"}, {ourselves, "tessaril"}, {1006, "newcomer"}};
    speakers.play({{1001, L""},
                   {1003, L"Web Browser"},
                   {1004, L"", AudioSessionStateActive, true},
                   {1005, L"", AudioSessionStateExpired},
                   {ourselves, L"Tessaril"}});
    hdmi.play({{1002, L"", AudioSessionStateInactive}});

    Told told;
    WasapiListingWatch watch(service);
    ASSERT_TRUE(watch.start({}, told.changed()));
    const SourceListing first = told.waitFor(1);
    EXPECT_TRUE(first.reachable);
    EXPECT_EQ(first.missing, "");
    const std::vector<Row> endpoints{
        {SourceKind::Input, "{mic}", "USB Microphone"},
        {SourceKind::Playback, "{speakers}", "Speakers"},
        {SourceKind::Playback, "{hdmi}", "HDMI Output"},
    };
    std::vector<Row> expected = endpoints;
    expected.push_back({SourceKind::Program, "player", "player"});
    expected.push_back({SourceKind::Program, "browser", "Web Browser"});
    EXPECT_EQ(rows(first), expected);

    // Nothing changes for a few looks: nothing more is told.
    const int looked = sessionLists(speakers);
    constexpr int Looks = 3;
    EXPECT_TRUE([&] {
        const auto limit = std::chrono::steady_clock::now() + WaitLimit;
        while (sessionLists(speakers) < looked + Looks && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(10ms);  // the watch tells nothing: its looks are counted
        return sessionLists(speakers) >= looked + Looks;
    }());
    EXPECT_EQ(told.count(), 1u);

    speakers.play({{1006, L""}});
    const SourceListing second = told.waitFor(2);
    expected = endpoints;
    expected.push_back({SourceKind::Program, "newcomer", "newcomer"});
    expected.push_back({SourceKind::Program, "player", "player"});
    EXPECT_EQ(rows(second), expected);

    // The output goes, and with it the player, which played there alone.
    service->enumerator.setState(hdmi, DEVICE_STATE_UNPLUGGED);
    const SourceListing third = told.waitFor(3);
    EXPECT_EQ(rows(third),
              (std::vector<Row>{endpoints[0], endpoints[1], {SourceKind::Program, "newcomer", "newcomer"}}));
    watch.stop();
}

// Where one program cannot be recorded, no program is offered, and the listing says why; the
// endpoints are listed all the same. Where the audio service makes no enumerator, the
// listing says the service did not answer.
TEST(WasapiListingWatch, SaysWhyProgramsAreNotOffered)
{
    const struct {
        const char* name;
        std::string missing;
        HRESULT sessionList;
        HRESULT enumerator;
        bool reachable;
        bool saysWhy;
    } cases[] = {
        {"Windows before process loopback", "This Windows cannot record one program.", S_OK, S_OK, true, true},
        {"no session list", "", E_NOTIMPL, S_OK, true, true},
        {"no audio service", "", S_OK, CO_E_SERVER_EXEC_FAILURE, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = std::make_shared<fake::AudioService>();
        fake::Endpoint microphone(L"{mic}", eCapture, L"Microphone"), speakers(L"{speakers}", eRender, L"Speakers");
        service->enumerator.add(microphone);
        service->enumerator.add(speakers);
        speakers.sessionList = c.sessionList;
        speakers.play({{1001, L""}});
        service->programs = {{1001, "player"}};
        service->missing = c.missing;
        service->enumeratorMade = c.enumerator;
        Told told;
        WasapiListingWatch watch(service);
        ASSERT_TRUE(watch.start({}, told.changed()));
        const SourceListing listing = told.waitFor(1);
        EXPECT_EQ(listing.reachable, c.reachable);
        EXPECT_EQ(!listing.missing.empty(), c.saysWhy) << listing.missing;
        if (!c.missing.empty()) {
            EXPECT_EQ(listing.missing, c.missing);
        }
        const std::vector<Row> endpoints{{SourceKind::Input, "{mic}", "Microphone"},
                                         {SourceKind::Playback, "{speakers}", "Speakers"}};
        EXPECT_EQ(rows(listing), c.reachable ? endpoints : std::vector<Row>{});
        watch.stop();
    }
}
