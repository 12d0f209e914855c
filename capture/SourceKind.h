#pragma once

#include <array>
#include <string_view>

namespace tessaril {

// What a recording listens to. Both follow the system's default as the user changes it.
enum class SourceKind {
    Input,     // the default sound input: the microphone
    Playback,  // what the computer plays: the sound going to the default output
};

// How a source is named where people see it: in the window (its menu and the line saying what
// is recorded) and in the sound server's mixers, where the recording is listed under the
// stream's name. The input's stream name is the one the program always had: the server keeps
// a user's choice of input for the program under it.
struct SourceNames {
    SourceKind kind;
    std::string_view shown;
    std::string_view stream;
};

inline constexpr std::array<SourceNames, 2> Sources{{
    {SourceKind::Input, "Microphone", "Band levels"},
    {SourceKind::Playback, "What's playing", "Band levels of what's playing"},
}};

constexpr const SourceNames& namesOf(SourceKind kind)
{
    for (const SourceNames& source : Sources)
        if (source.kind == kind)
            return source;
    return Sources[0];
}

}  // namespace tessaril
