#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tessaril {

// What kind of sound a recording listens to.
enum class SourceKind {
    Input,     // a sound input: a microphone, a line in
    Playback,  // what an output plays: the sound going to speakers, headphones, HDMI
    Program,   // what one program plays, alone
};

// How the kinds are spoken of: the word scripts read and write (tessaril --list-sources, the
// remembered choice), and how the window names the kind's default entry and the sound
// server's mixers name its recording. A program has no default: it is always chosen by name.
// The input's stream name is the one the program always had: the server keeps a user's
// choice of input for the program under it.
struct SourceNames {
    SourceKind kind;
    std::string_view word;
    std::string_view shown;   // the default's entry; empty where there is none
    std::string_view stream;  // the default's recording in a mixer
};

inline constexpr std::array<SourceNames, 3> Sources{{
    {SourceKind::Input, "input", "Microphone", "Band levels"},
    {SourceKind::Playback, "output", "What's playing", "Band levels of what's playing"},
    {SourceKind::Program, "program", "", ""},
}};

constexpr const SourceNames& namesOf(SourceKind kind)
{
    for (const SourceNames& source : Sources)
        if (source.kind == kind)
            return source;
    return Sources[0];
}

// The kind a word names, if any.
constexpr std::optional<SourceKind> kindNamed(std::string_view word)
{
    for (const SourceNames& source : Sources)
        if (source.word == word)
            return source.kind;
    return std::nullopt;
}

// Kinds whose recording keeps time while nothing is heard: an output or a program that plays
// nothing is silent, not absent.
constexpr bool keepsTime(SourceKind kind)
{
    return kind != SourceKind::Input;
}

}  // namespace tessaril
