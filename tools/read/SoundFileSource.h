#pragma once

#include "ReadOptions.h"
#include "Resampler.h"
#include "SampleSource.h"

#include <sndfile.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaril {

// Any sound file libsndfile can read, turned into unsigned 8-bit mono at 44,100 Hz.
//
// Unsigned 8-bit mono at 44,100 Hz in a container that stores its samples as they are (WAV,
// AIFF, ...) is taken byte for byte through sf_read_raw; signed 8-bit mono likewise, shifted
// by 128. Everything else becomes 16-bit first: integer encodings as libsndfile reads them,
// and everything libsndfile decodes to floating point (float and double PCM, Vorbis, Opus,
// MP3) by floor(x * 32768), clipped at full scale. Then one channel is taken, or the channels
// of a frame averaged (sum divided by the channel count, rounded down). Sound at another rate
// is resampled to 44,100 Hz as floating point and converted by the same floor rule. Each
// 16-bit sample s becomes (s >> 8) + 128.
class SoundFileSource : public SampleSource {
public:
    // Opens a file by path; "-" reads standard input. Throws InputError when the file cannot
    // be opened, is empty, is not sound, needs seeking on a pipe, or does not suit the options.
    static std::unique_ptr<SoundFileSource> open(const std::string& path, const ReadOptions& options = {});

    // Opens a sound file behind libsndfile's virtual I/O; userData must outlive the source.
    static std::unique_ptr<SoundFileSource> openVirtual(SF_VIRTUAL_IO& io, void* userData, std::string name,
                                                        const ReadOptions& options = {});

    ~SoundFileSource() override;
    SoundFileSource(const SoundFileSource&) = delete;
    SoundFileSource& operator=(const SoundFileSource&) = delete;

    // Throws InputError at the end of a file that turns out damaged (see SoundFileDamage).
    std::size_t read(std::span<std::uint8_t> out) override;
    const std::string& name() const override { return inputName; }
    // The frames the file declares, counted at 44,100 Hz when it is resampled.
    std::optional<std::uint64_t> declaredSamples() const override;

    // True when the samples are copied byte for byte (8-bit mono), false when converted.
    bool readsBytes() const { return byteForByte; }
    // The file's own rate, when it is resampled; 0 when it is read at 44,100 Hz as it is.
    int resampledFrom() const { return resampler ? rate : 0; }

private:
    SoundFileSource(SNDFILE* file, const SF_INFO& info, std::string name, int ownedDescriptor,
                    const ReadOptions& options);

    static std::unique_ptr<SoundFileSource> checked(SNDFILE* file, const SF_INFO& info, std::string name,
                                                    int ownedDescriptor, const ReadOptions& options);
    std::size_t readBytes(std::span<std::uint8_t> out);
    std::size_t readConverted(std::span<std::uint8_t> out);
    std::size_t readResampled(std::span<std::uint8_t> out);
    // Up to out.size() frames as 16-bit mono; 0 at the end, once the file is known to be whole.
    std::size_t readMono(std::span<short> out);
    sf_count_t readShortFrames(sf_count_t count);
    void checkDecoded() const;
    void checkWhole() const;

    SNDFILE* file;                  // owned, closed with the source
    SF_INFO info;
    int ownedDescriptor;            // -1 when libsndfile or the caller owns the input
    int descriptor = -1;            // the input's, owned or not; -1 behind virtual I/O
    std::string inputName;
    int channels;
    int channel;                    // 0-based channel taken alone, -1 to average
    int rate;
    bool byteForByte = false;
    bool signedBytes = false;       // signed 8-bit: flip the top bit to get unsigned
    bool decodesToFloat = false;    // read as floating point and converted by the floor rule
    bool compressed;                // a decoder that can meet damage part way (FLAC, Ogg, MP3)
    sf_count_t framesRead = 0;
    std::vector<short> frames;      // 16-bit frames, all channels
    std::vector<float> floatFrames; // frames as decoded, before the floor rule
    std::vector<short> mono;        // one piece of 16-bit mono sound
    std::unique_ptr<Resampler> resampler;
    std::vector<float> resamplerInput;
    std::vector<std::uint8_t> resampled;  // converted output of the resampler not yet handed out
    std::size_t resampledAt = 0;
    bool resamplerDrained = false;
};

} // namespace tessaril
