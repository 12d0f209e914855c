#include "PulseRecordStream.h"

#include "CaptureFeed.h"
#include "PulseIdentity.h"

#include <cstdint>

namespace tessaril {

PulseRecordStream::PulseRecordStream(pa_context* context, const std::string& sourceName, std::uint32_t monitoredStream,
                                     const ClientIdentity& identity, CaptureFeed& feed, Listener& listener)
    : feed(feed), listener(listener)
{
    const CaptureFormat& format = feed.format();
    const pa_sample_spec samples{PA_SAMPLE_U8, static_cast<std::uint32_t>(format.sampleRate),
                                 static_cast<std::uint8_t>(format.channels)};
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, identity.streamName.c_str());
    // The recording names its program itself: the connection it runs on is the process's, made
    // for whichever part of the program came first.
    nameTheProgram(properties, identity);
    stream = pa_stream_new_with_proplist(context, identity.streamName.c_str(), &samples, nullptr, properties);
    pa_proplist_free(properties);
    if (!stream)
        return;  // failed(): the owner tries again
    pa_stream_set_state_callback(stream, &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(stream, &PulseRecordStream::onRead, this);
    pa_stream_set_moved_callback(stream, &PulseRecordStream::onMoved, this);

    // One block per fragment: the server sends each block as soon as it is whole, and a
    // source that can keeps its own latency near a block instead of waking up more often.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(format.blockBytes);
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
    // A named source is the one to record: the stream ends with it instead of being moved on
    // to whatever the server finds (a monitor's streams would land on a microphone).
    const bool named = !sourceName.empty();
    if (monitoredStream != PA_INVALID_INDEX && pa_stream_set_monitor_stream(stream, monitoredStream) < 0) {
        pa_stream_unref(stream);
        stream = nullptr;
        return;
    }
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (named ? PA_STREAM_DONT_MOVE : 0));
    if (pa_stream_connect_record(stream, named ? sourceName.c_str() : nullptr, &attributes, flags) < 0) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        stream = nullptr;
    }
}

PulseRecordStream::~PulseRecordStream()
{
    if (!stream)
        return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // The server refuses to end a stream before it has answered that it made it, and
        // would then record on for nobody: end it when the answer comes. The context holds
        // it until then (and ends it itself if the connection goes first).
        pa_stream_set_state_callback(stream, &PulseRecordStream::endOnceCreated, nullptr);
    } else {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);  // libpulse keeps it alive while one of its callbacks runs
}

void PulseRecordStream::endOnceCreated(pa_stream* stream, void*)
{
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        pa_stream_disconnect(stream);
}

bool PulseRecordStream::isReady() const
{
    return stream && pa_stream_get_state(stream) == PA_STREAM_READY;
}

std::string PulseRecordStream::source() const
{
    const char* name = isReady() ? pa_stream_get_device_name(stream) : nullptr;
    return name ? name : "";
}

void PulseRecordStream::pump()
{
    if (!isReady())
        return;
    while (feed.room() > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        if (!data) {
            feed.hole();  // sound was lost, so the block under way would be two pieces
            fragmentTaken = 0;
            pa_stream_drop(stream);
            continue;
        }
        // A fragment stays at the front until it is dropped: what the feed could not take is
        // handed to it on the next call.
        const std::span<const std::uint8_t> fragment(static_cast<const std::uint8_t*>(data), bytes);
        fragmentTaken += feed.feed(fragment.subspan(fragmentTaken));
        if (fragmentTaken == bytes) {
            pa_stream_drop(stream);
            fragmentTaken = 0;
        }
    }
}

void PulseRecordStream::onState(pa_stream* stream, void* self)
{
    auto* recording = static_cast<PulseRecordStream*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        recording->listener.streamReady();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // May delete the recording: nothing after this.
        recording->listener.streamEnded(pa_context_errno(pa_stream_get_context(stream)));
        break;
    default:
        break;
    }
}

void PulseRecordStream::onRead(pa_stream*, std::size_t, void* self)
{
    auto* recording = static_cast<PulseRecordStream*>(self);
    recording->feed.soundArrived();  // also while the queue is full and the sound waits here
    recording->pump();
}

void PulseRecordStream::onMoved(pa_stream*, void* self)
{
    static_cast<PulseRecordStream*>(self)->listener.streamMoved();
}

}  // namespace tessaril
