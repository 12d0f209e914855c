#include "PulseInput.h"

#include <pulse/timeval.h>

#include <algorithm>
#include <utility>

namespace {

// A stream that the server refuses or ends at once is asked for again, at growing intervals.
constexpr int FirstRetryMs = 200;
constexpr int LastRetryMs = 2000;

// Holds the main loop's lock for a call from another thread.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop(loop) { pa_threaded_mainloop_lock(loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop;
};

} // namespace

std::unique_ptr<SoundInput> makeSoundInput()
{
    return std::make_unique<PulseInput>();
}

PulseInput::~PulseInput()
{
    stop();
}

void PulseInput::start(const CaptureFormat& recorded, const ClientIdentity& client, tessaril::BlockQueue& blocks,
                       SoundInputListener& told)
{
    stop();
    format = recorded;
    identity = client;
    queue = &blocks;
    listener = &told;
    retryMs = FirstRetryMs;
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    pa_threaded_mainloop_set_name(loop, "tessaril-sound");
    PulseWatch::Listener& watchListener = *this;
    watch = std::make_unique<PulseWatch>(pa_threaded_mainloop_get_api(loop), identity, watchListener);
    watch->start();  // nothing runs until the loop starts
    if (pa_threaded_mainloop_start(loop) < 0) {
        watch.reset();
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

void PulseInput::stop()
{
    if (!loop)
        return;
    {
        const LoopLock lock(loop);
        stream.reset();
        watch.reset();
        if (retry) {
            pa_threaded_mainloop_get_api(loop)->time_free(retry);
            retry = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

void PulseInput::resume()
{
    if (!loop)
        return;
    const LoopLock lock(loop);
    if (stream)
        stream->pump();
}

void PulseInput::serverReady()
{
    retryMs = FirstRetryMs;
}

void PulseInput::serverGone()
{
    endStream();  // the stream died with the connection; the watch connects again
}

void PulseInput::defaultSource(const std::string& told)
{
    const std::string name = told;  // a copy: `told` may be defaultName itself
    const std::string previous = std::exchange(defaultName, name);
    if (!stream) {
        record();
        return;
    }
    if (!stream->isReady()) {
        if (name != followedDefault && !name.empty())
            record();  // asked for before the default changed: ask again
        return;
    }
    const std::string current = stream->source();
    if (current == name) {
        followedDefault = name;  // the server moved it along itself
        return;
    }
    // The user changed the default while we recorded from the old one: follow. A stream on a
    // source the user picked for this program stays where it is.
    if (current == followedDefault || current == previous)
        record();
}

void PulseInput::record()
{
    stream.reset();  // the unfinished block of a previous stream goes with it
    streamStarted = false;
    pa_context* context = watch ? watch->readyContext() : nullptr;
    if (!context || defaultName.empty())
        return;  // the server's next event (a source, a default) brings us back
    followedDefault = defaultName;
    PulseRecordStream::Listener& streamListener = *this;
    stream = std::make_unique<PulseRecordStream>(context, format, identity, *queue, streamListener);
}

void PulseInput::endStream()
{
    stream.reset();
    if (std::exchange(streamStarted, false))
        listener->recordingLost();
}

void PulseInput::streamReady()
{
    streamStarted = true;
    retryMs = FirstRetryMs;
    listener->recordingStarted();
    defaultSource(defaultName);  // the default may have changed while the stream was set up
}

void PulseInput::streamMoved()
{
    defaultSource(defaultName);
}

void PulseInput::streamEnded()
{
    // The source went away or the server ended the stream. While the server has a default
    // source, ask again a little later; otherwise its next event brings us back.
    endStream();
    retryLater();
}

void PulseInput::blocksQueued()
{
    listener->blocksQueued();
}

void PulseInput::retryLater()
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    if (!retry)
        retry = api->time_new(api, nullptr, &PulseInput::onRetry, this);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(retryMs) * PA_USEC_PER_MSEC);
    api->time_restart(retry, &when);
    retryMs = std::min(retryMs * 2, LastRetryMs);
}

void PulseInput::onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* input = static_cast<PulseInput*>(self);
    api->time_free(event);
    input->retry = nullptr;
    if (!input->stream)
        input->record();
}
