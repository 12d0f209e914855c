#pragma once

#include <sndfile.h>

#include <string>

namespace tessaril {

// What is wrong with a sound file that has been decoded to its end: fewer frames than it
// declares, a stream cut off or with holes, a decoder that gave up. libsndfile notes these
// in its log rather than failing the read, so the log is where they are found.
namespace SoundFileDamage {

// One phrase for the message ("ends early: 12.0 s declared, 0.34 s read"), or an empty
// string for a sound read whole. `descriptor` is the file's, for a second look at its
// ending where libsndfile's note is not conclusive; -1 where there is none. A stream that
// cannot be looked at again (a pipe) is taken as whole unless a decoder said otherwise.
std::string describe(SNDFILE* file, const SF_INFO& info, sf_count_t framesRead, int descriptor);

// What a decoder of a compressed format has met so far, "damaged (lost sync)" say, or an
// empty string: checked as the sound is read, so no block after a hole is printed.
std::string fault(SNDFILE* file);

// Seconds with one or two decimals: 12.0, 0.34.
std::string seconds(double value);

} // namespace SoundFileDamage
} // namespace tessaril
