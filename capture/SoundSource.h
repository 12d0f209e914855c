#pragma once

#include "SourceKind.h"

#include <string>

namespace tessaril {

// One thing to record: the system's default input or output, which the recording follows as
// the user changes it, or one device or program picked by name.
struct SoundSource {
    SoundSource(SourceKind kind = SourceKind::Input, std::string name = {}, std::string shown = {})
        : kind(kind), name(std::move(name)), shown(std::move(shown))
    {
    }

    SourceKind kind;
    // Empty for the kind's default. Otherwise what the sound system knows it by, stable across
    // restarts and replugging: the server's device name (for an output, the sink's), the
    // endpoint's id, the program's application name. Never an index.
    std::string name;
    // The name people see in their sound settings ("USB Microphone", "Firefox"); kept with a
    // choice, so that a device that is not there can still be named.
    std::string shown;

    bool followsDefault() const { return name.empty(); }
    // The same thing to record, whatever it is called on screen.
    friend bool operator==(const SoundSource& a, const SoundSource& b) { return a.kind == b.kind && a.name == b.name; }
};

// The source's name where people see it: a default's entry, or the device's or program's own.
inline std::string shownName(const SoundSource& source)
{
    if (!source.followsDefault())
        return source.shown.empty() ? source.name : source.shown;
    return std::string(namesOf(source.kind).shown);
}

// What the sound server's mixers list the recording as.
inline std::string streamName(const SoundSource& source)
{
    if (source.followsDefault())
        return std::string(namesOf(source.kind).stream);
    return "Band levels of " + shownName(source);
}

}  // namespace tessaril
