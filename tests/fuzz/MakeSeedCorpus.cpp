// Writes a few small sound files of different kinds as the fuzzers' starting inputs.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Seed {
    const char* name;
    int format;
    int channels;
    int rate;
    // Counted per channel: a stereo seed of 4500 frames holds 9000 samples.
    int frames;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const Seed seeds[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 44100, 5000},
        {"s16-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 4500},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 4420},
        {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, 44100, 4500},
        {"s24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 3, 44100, 600},
        {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 4500},
        {"s8.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 1, 44100, 4500},
        {"s16.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1, 44100, 500},
        {"u8.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_U8, 1, 44100, 500},
        {"ulaw.au", SF_FORMAT_AU | SF_FORMAT_ULAW, 1, 44100, 500},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 44100, 2000},
        {"s16-48k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 100},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 4500},
    };
    int written = 0;
    for (const Seed& seed : seeds) {
        // Filled afresh for each seed, since sf_open takes the rate, channel count and format of a
        // new file from it.
        SF_INFO info{};
        info.samplerate = seed.rate;
        info.channels = seed.channels;
        info.format = seed.format;
        const std::string path = dir + "/" + seed.name;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // A format this libsndfile cannot write, such as FLAC or Vorbis in a build without them,
        // costs only its own seed. There is no handle to ask, so sf_strerror(nullptr) gives the
        // reason for the failed open.
        if (file == nullptr) {
            std::fprintf(stderr, "skipping %s: %s\n", seed.name, sf_strerror(nullptr));
            continue;
        }
        std::vector<short> frames(static_cast<std::size_t>(seed.frames * seed.channels));
        // The sine stays within 20000 either way and the added term is 0 to 1999, so the sum fits
        // a short. For i = 1 it is 999.58 + 1919, stored as 2918. The index runs over interleaved
        // samples, so the channels differ.
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i] = static_cast<short>(20000 * std::sin(0.05 * static_cast<double>(i)) + (i * 7919 % 2000));
        sf_writef_short(file, frames.data(), seed.frames);
        sf_close(file);
        ++written;
    }
    std::printf("%d seed files in %s\n", written, dir.c_str());
    // Skipped seeds do not change the exit status; only the printed count shows them.
    return 0;
}
