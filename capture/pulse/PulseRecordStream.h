#pragma once

#include "ClientIdentity.h"

#include <pulse/context.h>
#include <pulse/stream.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaril {

class CaptureFeed;

// One record stream on a connected server into the feed, while the feed has room; the rest
// waits in libpulse's buffer. From the named source, which the stream keeps to (it ends when
// the source goes), or with no name from the source the server picks for us: the one the user
// chose for this program in a mixer, or else the default. Given a playback stream (a sink
// input) on the sink a monitor source belongs to, it records that stream alone. Destroyed in any state, it leaves no
// record stream on the server. Runs on the libpulse main loop of its context: every call, and
// every listener call, happens with that loop's lock held.
class PulseRecordStream {
public:
    class Listener {
    public:
        virtual void streamReady() = 0;
        virtual void streamMoved() = 0;  // the server or the user moved it to another source
        // Failed or was ended by the server, and why (libpulse's error code); dead from now on.
        virtual void streamEnded(int error) = 0;

    protected:
        ~Listener() = default;
    };

    PulseRecordStream(pa_context* context, const std::string& sourceName, std::uint32_t monitoredStream,
                      const ClientIdentity& identity, CaptureFeed& feed, Listener& listener);
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // The stream could not even be asked for (the connection went, or libpulse refused it):
    // nothing will ever be told of it.
    bool failed() const { return stream == nullptr; }
    bool isReady() const;
    // The source it records from; empty until the server has placed it.
    std::string source() const;
    // Moves recorded sound into the feed while it has room.
    void pump();

private:
    static void onState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);
    static void onMoved(pa_stream* stream, void* self);
    static void endOnceCreated(pa_stream* stream, void*);

    pa_stream* stream = nullptr;
    CaptureFeed& feed;
    Listener& listener;
    std::size_t fragmentTaken = 0;  // bytes of the fragment at the front already in the feed
};

}  // namespace tessaril
