#pragma once

namespace tessaril {

// What a recording listens to. Both follow the system's default as the user changes it.
enum class SourceKind {
    Input,     // the default sound input: the microphone
    Playback,  // what the computer plays: the sound going to the default output
};

}  // namespace tessaril
