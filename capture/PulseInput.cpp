#include "PulseInput.h"

#include <pulse/timeval.h>

#include <utility>

namespace {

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

bool PulseInput::start(const CaptureFormat& recorded, const ClientIdentity& client, tessaril::BlockQueue& blocks,
                       SoundInputListener& told)
{
    stop();
    const pa_sample_spec samples{PA_SAMPLE_U8, static_cast<std::uint32_t>(recorded.sampleRate),
                                 static_cast<std::uint8_t>(recorded.channels)};
    if (recorded.sampleRate <= 0 || recorded.channels <= 0 || recorded.channels > int{PA_CHANNELS_MAX}
        || !pa_sample_spec_valid(&samples))
        return false;  // no server would record this
    format = recorded;
    identity = client;
    queue = &blocks;
    listener = &told;
    backoff.reset();
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    pa_threaded_mainloop_set_name(loop, "tessaril-sound");
    PulseWatch::Listener& watchListener = *this;
    watch = std::make_unique<PulseWatch>(pa_threaded_mainloop_get_api(loop), identity, watchListener);
    attempt();  // nothing runs until the loop starts
    if (pa_threaded_mainloop_start(loop) < 0) {
        stop();  // no thread: nothing would ever be recorded
        return false;
    }
    return true;
}

void PulseInput::stop()
{
    if (!loop)
        return;
    {
        const LoopLock lock(loop);  // also when the loop's thread never started: a plain mutex
        stream.reset();
        watch.reset();
        if (retry) {
            pa_threaded_mainloop_get_api(loop)->time_free(retry);
            retry = nullptr;
        }
        recording = false;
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
    backoff.reset();
}

void PulseInput::serverGone()
{
    endStream();  // the stream died with the connection
    retryLater();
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

// The one place that tries again, whatever failed before.
void PulseInput::attempt()
{
    if (!watch->hasConnection()) {
        if (!watch->connect())
            retryLater();
        return;  // a ready connection tells the default source, which brings the stream
    }
    if (!stream)
        record();
}

void PulseInput::retryLater()
{
    if (retry)
        return;  // an attempt already waits; its wait stands
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(backoff.next()) * PA_USEC_PER_MSEC);
    retry = api->time_new(api, &when, &PulseInput::onRetry, this);
}

void PulseInput::onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* input = static_cast<PulseInput*>(self);
    api->time_free(event);
    input->retry = nullptr;
    input->attempt();
}

// Records from the server's choice of source, in place of any stream there was: following a
// new default is the same recording going on, told to nobody.
void PulseInput::record()
{
    stream.reset();  // the unfinished block of a previous stream goes with it
    pa_context* context = watch->readyContext();
    if (!context || defaultName.empty()) {
        reportLost();
        return;  // the server's next event (a connection, a source, a default) brings us back
    }
    followedDefault = defaultName;
    PulseRecordStream::Listener& streamListener = *this;
    stream = std::make_unique<PulseRecordStream>(context, format, identity, *queue, streamListener);
    if (stream->failed()) {
        stream.reset();
        reportLost();
        retryLater();
    }
}

void PulseInput::endStream()
{
    stream.reset();
    reportLost();
}

void PulseInput::reportLost()
{
    if (std::exchange(recording, false))
        listener->recordingLost();
}

void PulseInput::streamReady()
{
    backoff.reset();
    if (!std::exchange(recording, true))
        listener->recordingStarted();
    defaultSource(defaultName);  // the default may have changed while the stream was set up
}

void PulseInput::streamMoved()
{
    defaultSource(defaultName);
}

void PulseInput::streamEnded()
{
    // The source went away or the server ended the stream: ask again after a wait. With no
    // default source left, the server's next event brings us back instead.
    endStream();
    retryLater();
}

void PulseInput::blocksQueued()
{
    listener->blocksQueued();
}
