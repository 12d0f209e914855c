#pragma once

#include <QByteArray>

#include <optional>

// Questions to the PulseAudio server about its sources that Qt's device list cannot
// answer. The server is found as any client finds it (PULSE_SERVER, client.conf); no
// server is started for a question.
class PulseSources {
public:
    static constexpr int TimeoutMs = 1000;  // a server that has not answered by then counts as absent

    // The source the server calls its default (what `pactl get-default-source` prints), or
    // an empty array when there is no server, it has no default or it did not answer in time.
    static QByteArray defaultName(int timeoutMs = TimeoutMs);

    // Whether the server still has the named source; nothing when it did not answer.
    static std::optional<bool> isPresent(const QByteArray& name, int timeoutMs = TimeoutMs);
};
