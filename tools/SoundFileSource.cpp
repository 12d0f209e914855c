/*
 * Decodes sound files through libsndfile into unsigned 8-bit mono. Both ways of opening end in
 * checked, which takes ownership of the handle and refuses a wrong sample rate or a missing
 * channel. The constructor then decides once how read works: mono 8-bit PCM stored as it is gets
 * copied byte for byte, and everything else is read as 16-bit frames, averaged over the channels
 * and cut down to 8 bits. Floating-point files take a further step through floatFrames. Both paths
 * treat a short read as the end of the input unless libsndfile reports an error.
 */
#include "SoundFileSource.h"

#include "InputError.h"
#include "InputFile.h"

#include "BandTable.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unistd.h>

namespace tessaril {

namespace {

constexpr std::size_t ConvertedChunkShorts = 16384;  // samples read at once, all channels together

// Containers whose PCM data sits in the file as it is, so raw bytes are the samples.
// FLAC, for one, also reports 8-bit PCM but stores it compressed.
bool storesPcmUnchanged(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF:
    case SF_FORMAT_AU:
    case SF_FORMAT_RAW:
        return true;
    default:
        return false;
    }
}

// libsndfile's messages end with a full stop; ours go on after them.
std::string sndfileMessage(SNDFILE* file)
{
    std::string message = sf_strerror(file);
    while (!message.empty() && (message.back() == '.' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// Floor division: the average of -1 and 0 is -1, as an arithmetic shift would round it.
std::int64_t averageRoundedDown(std::int64_t sum, int count)
{
    // C++ division rounds towards zero, so a negative sum with a remainder needs one less: -1 / 2
    // gives 0 and becomes -1, while -4 / 2 stays -2.
    const std::int64_t quotient = sum / count;
    return (sum % count != 0 && sum < 0) ? quotient - 1 : quotient;
}

} // namespace

std::unique_ptr<SoundFileSource> SoundFileSource::open(const std::string& path)
{
    const bool standardInput = path == "-";
    const int descriptor = standardInput ? STDIN_FILENO : InputFile::openForReading(path);
    const std::string name = standardInput ? std::string(StandardInputName) : path;
    SF_INFO info{};
    // SF_FALSE leaves the descriptor open when libsndfile closes the file, so closing it stays
    // with this class.
    SNDFILE* file = sf_open_fd(descriptor, SFM_READ, &info, SF_FALSE);
    if (file == nullptr) {
        // There is no handle after a failed open; asking with null gives the reason for that
        // failure.
        const std::string reason = sndfileMessage(nullptr);
        if (!standardInput)
            ::close(descriptor);
        throw InputError(name + ": not a sound file that can be read (" + reason + ")");
    }
    // -1 marks a descriptor the destructor must leave alone.
    return checked(file, info, name, standardInput ? -1 : descriptor);
}

std::unique_ptr<SoundFileSource> SoundFileSource::openVirtual(SF_VIRTUAL_IO& io, void* userData, std::string name)
{
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, userData);
    if (file == nullptr)
        throw InputError(name + ": not a sound file that can be read (" + sndfileMessage(nullptr) + ")");
    return checked(file, info, std::move(name), -1);
}

std::unique_ptr<SoundFileSource> SoundFileSource::checked(SNDFILE* file, const SF_INFO& info, std::string name,
                                                          int ownedDescriptor)
{
    // Owned from here on, so every refusal below closes the file.
    std::unique_ptr<SoundFileSource> source(new SoundFileSource(file, info, name, ownedDescriptor));
    if (info.samplerate != SampleRate) {
        const std::string example = name == StandardInputName ? "INPUT" : name;
        throw InputError(name + ": sample rate " + std::to_string(info.samplerate) + " Hz; Tessaril analyses "
                         + std::to_string(SampleRate) + " Hz only. Convert first, e.g. sox " + example + " -r "
                         + std::to_string(SampleRate) + " out.wav");
    }
    if (info.channels < 1)
        throw InputError(name + ": no channels");
    return source;
}

SoundFileSource::SoundFileSource(SNDFILE* file, const SF_INFO& info, std::string name, int ownedDescriptor)
    : file(file), ownedDescriptor(ownedDescriptor), inputName(std::move(name)), channels(info.channels)
{
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    const bool eightBit = encoding == SF_FORMAT_PCM_U8 || encoding == SF_FORMAT_PCM_S8;
    // The raw path needs all three conditions: one channel, so nothing is averaged, one byte a
    // sample, and data that is not compressed.
    if (channels == 1 && eightBit && storesPcmUnchanged(info.format)) {
        byteForByte = true;
        signedBytes = encoding == SF_FORMAT_PCM_S8;
    } else {
        // Decoders that work in floating point (Vorbis, MP3) clip at full scale instead of wrapping round.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // The channel count is checked only after construction, so it is raised to at least 1
        // here. The buffer also holds at least one whole frame, however many channels there are.
        frames.resize(std::max<std::size_t>(ConvertedChunkShorts, static_cast<std::size_t>(std::max(channels, 1))));
        if (encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE)
            floatFrames.resize(frames.size());
    }
}

SoundFileSource::~SoundFileSource()
{
    sf_close(file);
    if (ownedDescriptor >= 0)
        ::close(ownedDescriptor);
}

std::size_t SoundFileSource::read(std::span<std::uint8_t> out)
{
    return byteForByte ? readBytes(out) : readConverted(out);
}

std::size_t SoundFileSource::readBytes(std::span<std::uint8_t> out)
{
    std::size_t filled = 0;
    while (filled < out.size()) {
        const sf_count_t got = sf_read_raw(file, out.data() + filled, static_cast<sf_count_t>(out.size() - filled));
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // Too few bytes can mean the end or a failure, and only the error state tells them apart. On
    // failure the samples already read in this call are given up.
    if (filled < out.size() && sf_error(file) != SF_ERR_NO_ERROR)
        failReading();
    // Flipping the top bit moves the zero line from 0 to 128: -128 becomes 0, 0 becomes 128 and
    // 127 becomes 255.
    if (signedBytes)
        for (std::size_t i = 0; i < filled; ++i)
            out[i] = static_cast<std::uint8_t>(out[i] ^ 0x80u);
    return filled;
}

std::size_t SoundFileSource::readConverted(std::span<std::uint8_t> out)
{
    // Whole frames only: with 6 channels, 16384 shorts make 2730 frames a chunk.
    const std::size_t framesPerChunk = std::max<std::size_t>(1, frames.size() / static_cast<std::size_t>(channels));
    std::size_t filled = 0;
    while (filled < out.size()) {
        const std::size_t wanted = std::min(out.size() - filled, framesPerChunk);
        const sf_count_t got = readShortFrames(static_cast<sf_count_t>(wanted));
        if (got <= 0)
            break;
        for (std::size_t f = 0; f < static_cast<std::size_t>(got); ++f) {
            const short* frame = frames.data() + f * static_cast<std::size_t>(channels);
            std::int64_t sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += frame[c];
            // The shift keeps the high byte, -128 to 127, and adding 128 makes it 0 to 255. Stereo
            // 1000 and 2000 average 1500, which gives 5 and then 133; -1 and 0 average -1 and give
            // 127.
            out[filled + f] = static_cast<std::uint8_t>((averageRoundedDown(sum, channels) >> 8) + 128);
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled < out.size() && sf_error(file) != SF_ERR_NO_ERROR)
        failReading();
    return filled;
}

sf_count_t SoundFileSource::readShortFrames(sf_count_t count)
{
    // floatFrames has a size only for float and double files, so its being empty selects the plain
    // 16-bit read.
    if (floatFrames.empty())
        return sf_readf_short(file, frames.data(), count);
    // libsndfile hands floating-point samples to sf_readf_short unscaled (0.5 becomes 0), so
    // scale them here: full scale +-1.0 maps onto 16 bits as a 16-bit file converted to float
    // came from it (s / 32768), rounded down, clipped, and NaN taken as silence.
    const sf_count_t got = sf_readf_float(file, floatFrames.data(), count);
    // A negative count is taken as 0 so that it cannot turn into a huge unsigned number.
    const std::size_t values = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < values; ++i) {
        // 0.5 becomes 16384, and 1.0 becomes 32768, which is clipped to 32767. NaN passes through
        // floor and has to be caught before the conversion to short, which is undefined for it.
        const double scaled = std::floor(static_cast<double>(floatFrames[i]) * 32768.0);
        frames[i] = std::isnan(scaled) ? short{0} : static_cast<short>(std::clamp(scaled, -32768.0, 32767.0));
    }
    return got;
}

void SoundFileSource::failReading() const
{
    throw InputError(inputName + ": broken part way through (" + sndfileMessage(file) + ")");
}

} // namespace tessaril
