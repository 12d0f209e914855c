#include "PulseInput.h"

#include "CaptureSink.h"
#include "PulseTrouble.h"

#include <pulse/error.h>
#include <pulse/timeval.h>

#include <chrono>
#include <utility>

namespace tessaril {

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

// libpulse's timers run on the wall clock: `wait` from now.
timeval fromNow(std::chrono::microseconds wait)
{
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(std::max<std::int64_t>(wait.count(), 0)));
    return when;
}

} // namespace

std::unique_ptr<SoundInput> makeSoundInput()
{
    return std::make_unique<PulseInput>();
}

PulseInput::~PulseInput()
{
    stop();
}

bool PulseInput::start(const Source& source, const ClientIdentity& client, CaptureSink& into)
{
    stop();
    const CaptureFormat& recorded = into.format();
    const pa_sample_spec samples{PA_SAMPLE_U8, static_cast<std::uint32_t>(recorded.sampleRate),
                                 static_cast<std::uint8_t>(recorded.channels)};
    if (recorded.sampleRate <= 0 || recorded.channels <= 0 || recorded.channels > int{PA_CHANNELS_MAX}
        || !pa_sample_spec_valid(&samples))
        return false;  // no server would record this
    chosen = source;
    identity = client;
    sink = &into;
    backoff.reset();
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    pa_threaded_mainloop_set_name(loop, "tessaril-sound");
    PulseWatch::Listener& watchListener = *this;
    watch = std::make_unique<PulseWatch>(pa_threaded_mainloop_get_api(loop), kind, identity, watchListener);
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
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        for (pa_time_event** event : {&retry, &silence})
            if (*event)
                api->time_free(std::exchange(*event, nullptr));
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

void PulseInput::serverGone(const std::string& why)
{
    lose();  // the stream died with the connection
    sink->cannotRecord(Trouble::NoServer, "the sound server went away: " + why);
    retryLater();
}

void PulseInput::sourceToRecord(const std::string& told)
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
        if (!watch->connect()) {
            sink->cannotRecord(Trouble::NoServer, "no sound server: " + watch->failure());
            retryLater();
        }
        return;  // a ready connection tells the source to record, which brings the stream
    }
    if (!stream)
        record();
}

void PulseInput::retryLater()
{
    if (retry)
        return;  // an attempt already waits; its wait stands
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    const timeval when = fromNow(std::chrono::milliseconds(backoff.next()));
    retry = api->time_new(api, &when, &PulseInput::onRetry, this);
}

void PulseInput::onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* input = static_cast<PulseInput*>(self);
    api->time_free(event);
    input->retry = nullptr;
    input->attempt();
}

// Records from the source to record, in place of any stream there was: following a new
// default is the same recording going on, told to nobody.
void PulseInput::record()
{
    stream.reset();  // a new stream starts a new block (CaptureSink::started)
    pa_context* context = watch->readyContext();
    if (!context || defaultName.empty()) {
        if (context)
            sink->cannotRecord(Trouble::NoDevice, kind == SourceKind::Playback ? "the server has no default sink"
                                                                                : "the server has no default source");
        if (!goesOnInSilence())
            lose();
        return;  // the server's next event (a connection, a source, a default) brings us back
    }
    followedDefault = defaultName;
    PulseRecordStream::Listener& streamListener = *this;
    // The input goes where the server puts it, which keeps a mixer's choice; what is played is
    // the followed sink's monitor, by name.
    const std::string named = kind == SourceKind::Playback ? defaultName : std::string();
    stream = std::make_unique<PulseRecordStream>(context, named, identity, *sink, streamListener);
    if (stream->failed()) {
        stream.reset();
        sink->cannotRecord(Trouble::Other,
                           std::string("the server refused a record stream: ") + pa_strerror(pa_context_errno(context)));
        if (!goesOnInSilence())
            lose();
        retryLater();
    }
}

void PulseInput::lose()
{
    stream.reset();
    sink->lost();
}

// What is played goes on in silence while the server is there but has nothing to record from
// (its sink went, or a stream is being made anew): the computer plays nothing then.
bool PulseInput::goesOnInSilence() const
{
    return kind == SourceKind::Playback && sink->isRecording() && watch->readyContext();
}

void PulseInput::streamReady()
{
    backoff.reset();
    sink->started();
    keepTimeLater();
    sourceToRecord(defaultName);  // the default may have changed while the stream was set up
}

void PulseInput::streamMoved()
{
    sourceToRecord(defaultName);
}

void PulseInput::streamEnded(int error)
{
    // The source went away or the server ended the stream: ask again after a wait. With no
    // source left to record, the server's next event brings us back instead.
    stream.reset();
    sink->cannotRecord(pulseTrouble(error), std::string("the record stream ended: ") + pa_strerror(error));
    if (!goesOnInSilence())
        sink->lost();
    retryLater();
}

// Wakes up when the sink's next block of silence is due, for as long as one can be.
void PulseInput::keepTimeLater()
{
    const auto due = sink->silenceDue();
    if (due == CaptureSink::Clock::time_point::max() || silence)
        return;  // none can be, or a wake-up is already set (it sets the next one)
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    const timeval when
        = fromNow(std::chrono::duration_cast<std::chrono::microseconds>(due - CaptureSink::Clock::now()));
    silence = api->time_new(api, &when, &PulseInput::onSilence, this);
}

void PulseInput::onSilence(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* input = static_cast<PulseInput*>(self);
    api->time_free(event);
    input->silence = nullptr;
    input->sink->keepTime();
    input->keepTimeLater();
}

} // namespace tessaril
