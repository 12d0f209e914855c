#pragma once

namespace tessaril {

// Why nothing is recorded, in the few kinds a user can act on. Every backend turns its own
// failure codes into one of these in one place; the codes themselves go to the log.
enum class Trouble {
    None,
    NoServer,             // the sound server (or the audio service) is not there or does not answer
    NoDevice,             // there is no input (or, for what is played, no output) to record
    AccessDenied,         // the system does not let this program use the microphone
    DeviceInUse,          // another program holds the device for itself
    PlaybackUnsupported,  // this build or system cannot record what is played
    Other,                // a failure none of the above explains; the log says more
};

}  // namespace tessaril
