#include "PulseInput.h"

#include "CaptureFeed.h"
#include "LoopLock.h"
#include "PulseTrouble.h"

#include <pulse/error.h>

#include <chrono>
#include <utility>

namespace tessaril {

std::unique_ptr<SoundInput> makeSoundInput()
{
    return std::make_unique<PulseInput>();
}

PulseInput::~PulseInput()
{
    stop();
}

bool PulseInput::start(const SoundSource& wanted, const ClientIdentity& client, CaptureFeed& into)
{
    stop();
    const CaptureFormat& recorded = into.format();
    const pa_sample_spec samples{PA_SAMPLE_U8, static_cast<std::uint32_t>(recorded.sampleRate),
                                 static_cast<std::uint8_t>(recorded.channels)};
    if (recorded.sampleRate <= 0 || recorded.channels <= 0 || recorded.channels > int{PA_CHANNELS_MAX}
        || !pa_sample_spec_valid(&samples))
        return false;  // no server would record this
    chosen = wanted;
    identity = client;
    feed = &into;
    server = PulseServer::acquire(identity);
    if (!server)
        return false;  // no thread: nothing would ever be recorded
    loop = server->loop();
    const LoopLock lock(loop);
    target = followed = {};
    targetKnown = askedAgain = false;
    PulseServer::Observer& observer = *this;
    server->join(observer);
    return true;
}

void PulseInput::stop()
{
    if (!loop)
        return;
    {
        // Nothing of this recording is left on the loop once it is let go: its timers and its
        // stream.
        const LoopLock lock(loop);
        stream.reset();
        server->leave(*this);
        retry.cancel();
        silence.cancel();
    }
    loop = nullptr;
    server.reset();  // the last user lets the picture, its connection and the thread go
}

void PulseInput::resume()
{
    if (!loop)
        return;
    const LoopLock lock(loop);
    if (stream)
        stream->pump();
}

// Every device's volume or state changes the server's picture; only a new place to record,
// or the answer to asking again, is news to the recording.
void PulseInput::serverChanged()
{
    const PulseTarget found = targetFor(server->state(), chosen);
    if (targetKnown && found == target && !askedAgain)
        return;
    targetKnown = true;
    askedAgain = false;
    sourceToRecord(found);
}

void PulseInput::serverGone(const std::string& why)
{
    targetKnown = askedAgain = false;
    stopRecording();  // the stream died with the connection: lost
    feed->cannotRecord(Trouble::NoServer, why);
}

int PulseInput::retryWaitMs()
{
    return feed->retryWaitMs();
}

void PulseInput::sourceToRecord(const PulseTarget& told)
{
    PulseTarget now = told;  // a copy: `told` may be `target` itself
    const PulseTarget previous = std::exchange(target, std::move(now));
    if (!stream) {
        record();
        return;
    }
    if (!stream->isReady()) {
        if (target != followed && !target.empty())
            record();  // asked for before the place changed: ask again
        return;
    }
    if (!followsMixer()) {
        if (target != followed)
            record();  // another device, the program's new stream, or nothing any more
        return;
    }
    const std::string current = stream->source();
    if (current == target.source) {
        followed = target;  // the server moved it along itself
        return;
    }
    // The user changed the default while we recorded from the old one: follow. A stream on a
    // source the user picked for this program in a mixer stays where it is.
    if (current == followed.source || current == previous.source)
        record();
}

// The default input's stream goes where the server puts it, which keeps a mixer's choice of
// input for the program; every other stream records the place found for it, by name.
bool PulseInput::followsMixer() const
{
    return chosen.kind == SourceKind::Input && chosen.followsDefault();
}

// The one place that tries again, whatever failed before but the connection.
void PulseInput::attempt()
{
    if (stream || !server->context())
        return;  // recording, or the connection's return brings the stream
    askedAgain = true;
    server->askAgain();  // where to record is asked afresh: the answer brings the stream
}

void PulseInput::retryLater()
{
    if (retry.isSet())
        return;  // an attempt already waits; its wait stands
    retry.set(api(), std::chrono::milliseconds(feed->retryWaitMs()));
}

// Records from the place to record, in place of any stream there was: following a new default
// or the program's new stream is the same recording going on, told to nobody.
void PulseInput::record()
{
    stream.reset();  // a new stream starts a new block (CaptureFeed::started)
    pa_context* context = server->context();
    if (!context || target.empty()) {
        if (context)
            feed->cannotRecord(Trouble::NoDevice, nothingToRecord());
        stopRecording();
        // The connection's return, or a place to record in the server's picture (a device, a
        // new default, a stream), brings us back; so does asking again on the backoff, which
        // the picture does not make needless: pipewire-pulse answers "@DEFAULT_SINK@" for a
        // default whose sink it is still setting up, and the events that follow (the sink's
        // own changes) do not say that the default changed; and a server setting up a device
        // has been seen to tell nothing once it can be recorded.
        if (context)
            retryLater();
        return;
    }
    followed = target;
    PulseRecordStream::Listener& streamListener = *this;
    const std::string named = followsMixer() ? std::string() : target.source;
    stream = std::make_unique<PulseRecordStream>(context, named, target.stream, identity, *feed, streamListener);
    if (stream->failed()) {
        stream.reset();
        feed->cannotRecord(Trouble::Other, std::string("the server refused a record stream: ")
                                               + pa_strerror(pa_context_errno(context)));
        stopRecording();
        retryLater();
    }
}

// Why the server has nothing to record, in the log's words.
std::string PulseInput::nothingToRecord() const
{
    switch (chosen.kind) {
    case SourceKind::Input:
        return chosen.followsDefault() ? "the server has no default source"
                                       : "the source " + chosen.name + " is not there";
    case SourceKind::Playback:
        return chosen.followsDefault() ? "the server has no default sink" : "the sink " + chosen.name + " is not there";
    case SourceKind::Program:
        break;
    }
    return "no stream of " + chosen.name + " plays";
}

// No stream records: the feed decides whether time goes on in silence or the recording is
// lost, by whether the server is there.
void PulseInput::stopRecording()
{
    stream.reset();
    if (feed->gone(server->context() != nullptr))
        keepTimeLater();
}

void PulseInput::streamReady()
{
    feed->started();
    keepTimeLater();
    sourceToRecord(target);  // the place may have changed while the stream was set up
}

void PulseInput::streamMoved()
{
    sourceToRecord(target);
}

void PulseInput::streamEnded(int error)
{
    // The source went away or the server ended the stream: ask again after a wait. A stream
    // that ends with the connection comes back with it.
    stream.reset();
    feed->cannotRecord(pulseTrouble(error), std::string("the record stream ended: ") + pa_strerror(error));
    stopRecording();
    if (server->context())
        retryLater();
}

void PulseInput::keepTime()
{
    feed->keepTime();
    keepTimeLater();
}

// Wakes up when the feed's next block of silence is due, for as long as one can be.
void PulseInput::keepTimeLater()
{
    const auto due = feed->silenceDue();
    if (due == CaptureFeed::Clock::time_point::max() || silence.isSet())
        return;  // none can be, or a wake-up is already set (it sets the next one)
    silence.set(api(), std::chrono::duration_cast<std::chrono::microseconds>(due - CaptureFeed::Clock::now()));
}

}  // namespace tessaril
