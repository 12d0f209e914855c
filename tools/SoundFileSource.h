#pragma once

#include "SampleSource.h"

#include <sndfile.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaril {

// Any sound file libsndfile can read, at 44,100 Hz, turned into unsigned 8-bit mono.
//
// Unsigned 8-bit mono in a container that stores its samples as they are (WAV, AIFF, ...)
// is taken byte for byte through sf_read_raw; signed 8-bit mono likewise, shifted by 128.
// Everything else is read as 16-bit: the channels of a frame are averaged (sum divided by
// the channel count, rounded down, so -0.5 becomes -1) and each average s becomes
// (s >> 8) + 128. Floating-point samples are scaled so that +-1.0 is full scale, s = floor(x * 32768),
// and clipped there rather than wrapped.
class SoundFileSource : public SampleSource {
public:
    // Opens a file by path; "-" reads standard input (for formats that need no seeking).
    // Throws InputError when the file cannot be opened, is not sound, or has another rate.
    static std::unique_ptr<SoundFileSource> open(const std::string& path);

    // Opens a sound file behind libsndfile's virtual I/O; userData must outlive the source.
    static std::unique_ptr<SoundFileSource> openVirtual(SF_VIRTUAL_IO& io, void* userData, std::string name);

    ~SoundFileSource() override;
    SoundFileSource(const SoundFileSource&) = delete;
    SoundFileSource& operator=(const SoundFileSource&) = delete;

    std::size_t read(std::span<std::uint8_t> out) override;
    const std::string& name() const override { return inputName; }

    // True when the samples are copied byte for byte (8-bit mono), false when converted.
    bool readsBytes() const { return byteForByte; }

private:
    SoundFileSource(SNDFILE* file, const SF_INFO& info, std::string name, int ownedDescriptor);

    static std::unique_ptr<SoundFileSource> checked(SNDFILE* file, const SF_INFO& info, std::string name,
                                                    int ownedDescriptor);
    std::size_t readBytes(std::span<std::uint8_t> out);
    std::size_t readConverted(std::span<std::uint8_t> out);
    sf_count_t readShortFrames(sf_count_t count);
    [[noreturn]] void failReading() const;

    SNDFILE* file;                 // owned, closed with the source
    int ownedDescriptor;           // -1 when libsndfile or the caller owns the input
    std::string inputName;
    int channels;
    bool byteForByte = false;
    bool signedBytes = false;      // signed 8-bit: flip the top bit to get unsigned
    std::vector<short> frames;     // 16-bit frames of the converted path
    std::vector<float> floatFrames; // floating-point files only: frames before scaling to 16 bits
};

} // namespace tessaril
