/*
 * Turns whatever libsndfile decodes into a stream of unsigned mono bytes. Both ways of opening end
 * in checked, which refuses unsuitable sounds and settles, before the first read, which of three
 * paths read takes: raw bytes, conversion, or conversion with resampling. The last two draw on
 * readMono, which fills buffers reused from call to call, checks the decoder and reduces each
 * frame to one sample. framesRead counts frames at the file's own rate and gives the damage
 * messages their times. When libsndfile has no more to give, checkWhole runs before the end is
 * reported, so a damaged sound throws instead of ending quietly.
 */
#include "SoundFileSource.h"

#include "Errors.h"
#include "InputFile.h"
#include "SampleConversion.h"
#include "SoundFileDamage.h"

#include "BandTable.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unistd.h>

namespace tessaril {

namespace {

constexpr std::size_t ConvertedChunkShorts = 16384;  // samples decoded at once, all channels together

// Formats whose decoder reads from anywhere in the file, so a pipe cannot feed them: the
// first bytes that mark them, and their name for the message.
struct SeekingFormat {
    // Compared as a whole with the four bytes checkBeforeOpening peeks, so a magic has to be
    // exactly four bytes long.
    std::string_view magic;
    std::string_view name;
};
constexpr std::array<SeekingFormat, 2> SeekingFormats{{{"fLaC", "FLAC"}, {"caff", "CAF"}}};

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

// Encodings libsndfile decodes to floating point: read as such, so that rounding to 16 bits
// is ours (the floor rule) and not the decoder's.
bool decodedAsFloat(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

// libsndfile's messages end with a full stop; ours go on after them.
std::string sndfileMessage(SNDFILE* file)
{
    // With a null file this is libsndfile's message for an open that failed, when there is no
    // handle to ask.
    std::string message = sf_strerror(file);
    while (!message.empty() && (message.back() == '.' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// Refuses what libsndfile would misread: nothing at all, or a format that needs seeking on a pipe.
void checkBeforeOpening(int descriptor, const std::string& name)
{
    // When peek gives nothing back, the judgement is left to libsndfile's own open.
    const std::optional<std::string> head = InputFile::peek(descriptor, 4);
    if (!head)
        return;
    if (head->empty())
        throw InputError(name + ": empty, no sound in it");
    if (InputFile::isSeekable(descriptor))
        return;
    for (const SeekingFormat& format : SeekingFormats)
        if (*head == format.magic)
            throw InputError(name + ": " + std::string(format.name)
                             + " needs a seekable file, not a pipe; give the file's name instead");
}

} // namespace

std::unique_ptr<SoundFileSource> SoundFileSource::open(const std::string& path, const ReadOptions& options)
{
    const bool standardInput = path == "-";
    const int descriptor = standardInput ? STDIN_FILENO : InputFile::openForReading(path);
    const std::string name = standardInput ? std::string(StandardInputName) : path;
    SF_INFO info{};
    SNDFILE* file = nullptr;
    try {
        checkBeforeOpening(descriptor, name);
        // SF_FALSE leaves the descriptor open when libsndfile closes the file, so closing it falls
        // to the catch below or, later, to the source's destructor.
        file = sf_open_fd(descriptor, SFM_READ, &info, SF_FALSE);
        if (file == nullptr)
            throw InputError(name + ": not a sound file that can be read (" + sndfileMessage(nullptr) + ")");
    } catch (const InputError&) {
        // No source owns the descriptor yet at this point. Standard input was not opened here and
        // stays open.
        if (!standardInput)
            ::close(descriptor);
        throw;
    }
    // Ownership and use are kept apart: standard input is passed as -1 so the destructor leaves it
    // open, yet its descriptor is stored afterwards, because checkWhole needs it to look at the
    // ending.
    std::unique_ptr<SoundFileSource> source = checked(file, info, name, standardInput ? -1 : descriptor, options);
    source->descriptor = descriptor;
    return source;
}

std::unique_ptr<SoundFileSource> SoundFileSource::openVirtual(SF_VIRTUAL_IO& io, void* userData, std::string name,
                                                              const ReadOptions& options)
{
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, userData);
    if (file == nullptr)
        throw InputError(name + ": not a sound file that can be read (" + sndfileMessage(nullptr) + ")");
    return checked(file, info, std::move(name), -1, options);
}

std::unique_ptr<SoundFileSource> SoundFileSource::checked(SNDFILE* file, const SF_INFO& info, std::string name,
                                                          int ownedDescriptor, const ReadOptions& options)
{
    // Owned from here on, so every refusal below closes the file.
    std::unique_ptr<SoundFileSource> source(new SoundFileSource(file, info, name, ownedDescriptor, options));
    // The constructor has already run with these unchecked values, which is why it counts at least
    // one channel before dividing by the number.
    if (info.channels < 1)
        throw InputError(name + ": no channels");
    if (info.samplerate < 1)
        throw InputError(name + ": no sample rate");
    // Channels are numbered from 1 in the options, so 3 is refused for a stereo file; 0 passes and
    // becomes -1 in the constructor, which means averaging.
    if (options.channel > info.channels)
        throw InputError(name + ": no channel " + std::to_string(options.channel) + ", it has "
                         + std::to_string(info.channels));
    if (info.samplerate != SampleRate) {
        if (!options.resample)
            throw InputError(name + ": sample rate " + std::to_string(info.samplerate) + " Hz, and --no-resample takes "
                             + std::to_string(SampleRate) + " Hz only");
        // From here on the mere presence of a resampler selects the path in read and the scaling
        // in declaredSamples.
        source->resampler = std::make_unique<Resampler>(info.samplerate);
    }
    // Raw bytes can stand for samples only if nothing has to be done to them: no change of rate,
    // no channels to mix, no decoding. A chosen channel does not matter here, as a single channel
    // is the same sound taken alone or averaged.
    if (!source->resampler && info.channels == 1 && storesPcmUnchanged(info.format)) {
        const int encoding = info.format & SF_FORMAT_SUBMASK;
        source->byteForByte = encoding == SF_FORMAT_PCM_U8 || encoding == SF_FORMAT_PCM_S8;
        source->signedBytes = encoding == SF_FORMAT_PCM_S8;
    }
    return source;
}

SoundFileSource::SoundFileSource(SNDFILE* file, const SF_INFO& info, std::string name, int ownedDescriptor,
                                 const ReadOptions& options)
    : file(file), info(info), ownedDescriptor(ownedDescriptor), inputName(std::move(name)),
      channels(std::max(info.channels, 1)), channel(options.channel - 1), rate(info.samplerate),
      decodesToFloat(decodedAsFloat(info.format)), compressed(!storesPcmUnchanged(info.format))
{
    // At least one whole frame must fit, however many channels there are. Six channels give 16384
    // / 6 = 2730 mono samples a piece, and the 16380 values they come from fit in frames.
    frames.resize(std::max<std::size_t>(ConvertedChunkShorts, static_cast<std::size_t>(channels)));
    mono.resize(frames.size() / static_cast<std::size_t>(channels));
    if (decodesToFloat)
        floatFrames.resize(frames.size());
    else
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundFileSource::~SoundFileSource()
{
    // libsndfile still works on the descriptor until it is closed, so it goes first.
    sf_close(file);
    if (ownedDescriptor >= 0)
        ::close(ownedDescriptor);
}

std::optional<std::uint64_t> SoundFileSource::declaredSamples() const
{
    // libsndfile says SF_COUNT_MAX when a stream does not tell its length.
    if (info.frames <= 0 || info.frames == SF_COUNT_MAX)
        return std::nullopt;
    const auto frames = static_cast<std::uint64_t>(info.frames);
    if (!resampler)
        return frames;
    // 480,000 frames at 48,000 Hz become 441,000. A fraction of a sample is cut off.
    return static_cast<std::uint64_t>(static_cast<double>(frames) * SampleRate / rate);
}

std::size_t SoundFileSource::read(std::span<std::uint8_t> out)
{
    if (byteForByte)
        return readBytes(out);
    return resampler ? readResampled(out) : readConverted(out);
}

std::size_t SoundFileSource::readBytes(std::span<std::uint8_t> out)
{
    const sf_count_t got = sf_read_raw(file, out.data(), static_cast<sf_count_t>(out.size()));
    // Zero is the end or an error, and checkWhole throws unless the sound proves whole.
    if (got <= 0) {
        checkWhole();
        return 0;
    }
    const auto filled = static_cast<std::size_t>(got);
    // One channel of 8 bits: a byte is a frame, so the byte count can be added as it is.
    framesRead += got;
    // Flipping the top bit adds 128: -128 (0x80) becomes 0, 0 becomes 128 and 127 (0x7F) becomes
    // 255.
    if (signedBytes)
        for (std::size_t i = 0; i < filled; ++i)
            out[i] = static_cast<std::uint8_t>(out[i] ^ 0x80u);
    return filled;
}

std::size_t SoundFileSource::readConverted(std::span<std::uint8_t> out)
{
    // Bounded by both buffers, so a large out is filled only in part and the caller reads again.
    const std::size_t got = readMono(std::span(mono).first(std::min(out.size(), mono.size())));
    for (std::size_t i = 0; i < got; ++i)
        out[i] = SampleConversion::toUnsignedByte(mono[i]);
    return got;
}

std::size_t SoundFileSource::readResampled(std::span<std::uint8_t> out)
{
    // The filter holds some sound back, so a piece of input may give no output yet.
    while (resampledAt == resampled.size() && !resamplerDrained) {
        // A full piece is read whatever the size of out; what does not fit waits in resampled for
        // the next call.
        const std::size_t got = readMono(mono);
        std::span<const float> output;
        if (got > 0) {
            resamplerInput.resize(got);
            for (std::size_t i = 0; i < got; ++i)
                resamplerInput[i] = SampleConversion::toFloat(mono[i]);
            output = resampler->process(resamplerInput);
        } else {
            // The input has ended, and readMono has already found it whole. The sound still held
            // in the filter comes out once, and the flag keeps finish from being called again.
            output = resampler->finish();
            resamplerDrained = true;
        }
        resampled.resize(output.size());
        for (std::size_t i = 0; i < output.size(); ++i)
            resampled[i] = SampleConversion::toUnsignedByte(SampleConversion::fromFloat(output[i]));
        resampledAt = 0;
    }
    // With 1000 bytes waiting and room for 600, one call gives 600 and the next 400. Once the
    // resampler is drained and nothing waits, the count is 0, the end.
    const std::size_t count = std::min(out.size(), resampled.size() - resampledAt);
    std::copy_n(resampled.begin() + static_cast<std::ptrdiff_t>(resampledAt), count, out.begin());
    resampledAt += count;
    return count;
}

std::size_t SoundFileSource::readMono(std::span<short> out)
{
    // out must be no longer than mono, since frames has room for just that many frames.
    const sf_count_t got = readShortFrames(static_cast<sf_count_t>(out.size()));
    if (got <= 0) {
        checkWhole();
        return 0;
    }
    // Comes before framesRead grows, so the time in the message is where the last good piece
    // ended.
    checkDecoded();
    framesRead += got;
    const auto count = static_cast<std::size_t>(got);
    const auto width = static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < count; ++f) {
        const short* frame = frames.data() + f * width;
        if (channel >= 0) {
            out[f] = frame[channel];
            continue;
        }
        // Rounding down matters below zero: 1 and -4 sum to -3, and their average is -2, not -1.
        std::int64_t sum = 0;
        for (std::size_t c = 0; c < width; ++c)
            sum += frame[c];
        out[f] = static_cast<short>(SampleConversion::averageRoundedDown(sum, channels));
    }
    return count;
}

sf_count_t SoundFileSource::readShortFrames(sf_count_t count)
{
    if (!decodesToFloat)
        return sf_readf_short(file, frames.data(), count);
    const sf_count_t got = sf_readf_float(file, floatFrames.data(), count);
    // A negative result must not turn into a huge unsigned count; it is returned as it is for
    // readMono to judge.
    const std::size_t values = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < values; ++i)
        frames[i] = SampleConversion::fromFloat(floatFrames[i]);
    return got;
}

void SoundFileSource::checkDecoded() const
{
    // This piece may hold sound from after the fault, shifted in time: it is dropped with the rest.
    if (!compressed)
        return;
    // Frames are counted before resampling, hence the file's own rate: 96,000 frames at 48,000 Hz
    // are 2 s.
    if (const std::string fault = SoundFileDamage::fault(file); !fault.empty())
        throw InputError(inputName + ": " + fault + " after "
                         + SoundFileDamage::seconds(static_cast<double>(framesRead) / rate) + " s");
}

void SoundFileSource::checkWhole() const
{
    const std::string read = SoundFileDamage::seconds(static_cast<double>(framesRead) / rate) + " s read";
    // An error libsndfile admits to comes first; describe then looks for damage it passed over
    // without failing.
    if (sf_error(file) != SF_ERR_NO_ERROR)
        throw InputError(inputName + ": damaged (" + sndfileMessage(file) + "), " + read);
    const std::string damage = SoundFileDamage::describe(file, info, framesRead, descriptor);
    if (!damage.empty())
        throw InputError(inputName + ": " + damage);
}

} // namespace tessaril
