#pragma once

#include <QByteArray>

// The source the PulseAudio server calls its default (what `pactl get-default-source`
// prints). Qt's device list does not say which input that is, so the sound input asks the
// server itself. The server is found as any client finds it (PULSE_SERVER, client.conf);
// no server is started for the question.
class PulseDefaultSource {
public:
    static constexpr int TimeoutMs = 1000;  // a server that has not answered by then counts as absent

    // The default source's name, or an empty array when there is no server, it has no
    // default source or it did not answer in time.
    static QByteArray name(int timeoutMs = TimeoutMs);
};
