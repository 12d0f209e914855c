// What libpulse's failures tell a user who hears nothing.

#include "PulseTrouble.h"
#include "SoundServer.h"

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

using tessaril::Trouble;

TEST(PulseTrouble, EachFailureIsAReasonAUserCanActOn)
{
    struct Case {
        int error;
        Trouble expected;
    };
    const Case cases[] = {
        {PA_ERR_CONNECTIONREFUSED, Trouble::NoServer},     // no server listens
        {PA_ERR_CONNECTIONTERMINATED, Trouble::NoServer},  // it went away
        {PA_ERR_TIMEOUT, Trouble::NoServer},               // it hangs
        {PA_ERR_NOENTITY, Trouble::NoDevice},              // no such source
        {PA_ERR_KILLED, Trouble::NoDevice},                // the source went while recorded
        {PA_ERR_ACCESS, Trouble::AccessDenied},
        {PA_ERR_BUSY, Trouble::DeviceInUse},
        {PA_ERR_NOTSUPPORTED, Trouble::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tessaril::pulseTrouble(c.error), c.expected) << pa_strerror(c.error);
}

namespace {

constexpr auto AnswerLimit = std::chrono::seconds(10);

// One libpulse connection, its main loop turned here: what the capture's own loop does.
class Client {
public:
    explicit Client(const char* server)
    {
        context = pa_context_new(pa_mainloop_get_api(loop), "tessaril-trouble-test");
        pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    }
    ~Client()
    {
        if (stream)
            pa_stream_unref(stream);
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_mainloop_free(loop);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Turns the loop until `done` holds; false when it did not within AnswerLimit.
    bool runUntil(const std::function<bool()>& done)
    {
        constexpr int TurnUs = 50'000;  // each turn waits at most this long for the server
        const auto deadline = std::chrono::steady_clock::now() + AnswerLimit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || pa_mainloop_prepare(loop, TurnUs) < 0
                || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }
    bool connected()
    {
        return runUntil([this] { return settled(pa_context_get_state(context)); }) && ready();
    }
    bool ready() const { return pa_context_get_state(context) == PA_CONTEXT_READY; }
    // Starts recording `source` (in place of any recording before), as the capture's record
    // stream does, and waits until it runs or fails; true when it runs.
    bool record(const char* source)
    {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        const pa_sample_spec samples{PA_SAMPLE_U8, 44100, 1};
        stream = pa_stream_new(context, "trouble", &samples, nullptr);
        pa_stream_connect_record(stream, source, nullptr, PA_STREAM_NOFLAGS);
        runUntil([this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) || recording(); });
        return recording();
    }
    bool recording() const { return pa_stream_get_state(stream) == PA_STREAM_READY; }
    // Waits for the connection or its stream to fail; the error libpulse gives, 0 if neither did.
    int failure()
    {
        runUntil([this] {
            return pa_context_get_state(context) == PA_CONTEXT_FAILED
                   || (stream && pa_stream_get_state(stream) == PA_STREAM_FAILED);
        });
        return pa_context_errno(context);
    }

private:
    static bool settled(pa_context_state_t state) { return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state); }

    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
};

}  // namespace

// The reasons the table gives for what a real PulseAudio does to a recording, through the
// error libpulse itself reports. Each case's server is first shown to record its source, so
// what fails is the case's doing.
TEST(PulseTrouble, RealFailuresGiveTheirReasons)
{
    const struct {
        const char* name;
        std::function<int(SoundServer&, Client&)> fail;
        Trouble expected;
    } cases[] = {
        {"no server listens at the address",
         [](SoundServer& server, Client&) {
             Client nobody(("unix:" + server.folder().toStdString() + "/nobody-listens").c_str());
             return nobody.connected() ? 0 : nobody.failure();
         },
         Trouble::NoServer},
        {"the server is killed while recording",
         [](SoundServer& server, Client& client) {
             EXPECT_TRUE(server.signal(QStringLiteral("KILL")));
             return client.failure();
         },
         Trouble::NoServer},
        {"a source that is not there",
         [](SoundServer&, Client& client) { return client.record("no_such_source") ? 0 : client.failure(); },
         Trouble::NoDevice},
        {"the source is unplugged while recorded",
         [](SoundServer& server, Client& client) {
             EXPECT_TRUE(server.removeSource(1));
             return client.failure();
         },
         Trouble::NoDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto server = SoundServer::startPrivate(1);
        ASSERT_TRUE(server);
        server->useInThisProcess();
        Client client(nullptr);  // the server in PULSE_SERVER, as the capture finds it
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.record(SoundServer::sourceName(1).toUtf8().constData()));
        const int error = c.fail(*server, client);
        ASSERT_NE(error, 0) << "nothing failed";
        EXPECT_EQ(tessaril::pulseTrouble(error), c.expected) << pa_strerror(error);
    }
}
