#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaril::test {

// Writes exact test sound into sound files with libsndfile (format: SF_FORMAT_* container | encoding).
namespace SoundFileWriter {

// Unsigned 8-bit samples, mono. Unsigned 8-bit WAV gets the bytes as they are (sf_write_raw);
// other encodings get (byte - 128) << 8, which every integer encoding of 8 bits or more keeps exactly.
void writeBytes(const std::string& path, int format, const std::vector<std::uint8_t>& samples, int rate = 44100);

// Interleaved 16-bit frames.
void writeShorts(const std::string& path, int format, int channels, const std::vector<short>& samples,
                 int rate = 44100);

// Interleaved floating-point frames, full scale at +-1.0.
void writeFloats(const std::string& path, int format, const std::vector<float>& samples, int rate = 44100,
                 int channels = 1);

bool canWrite(int format, int channels);

} // namespace SoundFileWriter
} // namespace tessaril::test
