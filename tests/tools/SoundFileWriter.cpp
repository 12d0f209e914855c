/*
 * Turns sample vectors into sound files through libsndfile. Each writer opens a handle with
 * create, makes a single write call and passes the count to finish, which closes the handle and
 * compares. Failing to open and writing too little both end in a std::runtime_error, so a test
 * never goes on with a partial file.
 */
#include "SoundFileWriter.h"

#include <sndfile.h>

#include <stdexcept>

namespace tessaril::test::SoundFileWriter {

namespace {

// The caller owns the returned handle and has to give it to finish. No handle exists after a
// failed open, so sf_strerror is asked with nullptr, which reports the last open error.
SNDFILE* create(const std::string& path, int format, int channels, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    return file;
}

// Closes before comparing, so the handle is released even when the count is short and this throws.
void finish(SNDFILE* file, sf_count_t written, sf_count_t wanted, const std::string& path)
{
    sf_close(file);
    if (written != wanted)
        throw std::runtime_error("short write to " + path);
}

} // namespace

void writeBytes(const std::string& path, int format, const std::vector<std::uint8_t>& samples, int rate)
{
    if (format == (SF_FORMAT_WAV | SF_FORMAT_PCM_U8)) {
        SNDFILE* file = create(path, format, 1, rate);
        finish(file, sf_write_raw(file, samples.data(), static_cast<sf_count_t>(samples.size())),
               static_cast<sf_count_t>(samples.size()), path);
        return;
    }
    std::vector<short> wide(samples.size());
    // Centres each byte on zero and widens it: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    for (std::size_t i = 0; i < samples.size(); ++i)
        wide[i] = static_cast<short>((samples[i] - 128) * 256);
    writeShorts(path, format, 1, wide, rate);
}

void writeShorts(const std::string& path, int format, int channels, const std::vector<short>& samples, int rate)
{
    SNDFILE* file = create(path, format, channels, rate);
    // Whole frames only: five samples in two channels give two frames, and the fifth is not
    // written. channels must not be zero.
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    finish(file, sf_writef_short(file, samples.data(), frames), frames, path);
}

void writeFloats(const std::string& path, int format, const std::vector<float>& samples, int rate, int channels)
{
    SNDFILE* file = create(path, format, channels, rate);
    // Keep values beyond full scale as they are: the reader has to cope with them.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    // Counts single values, not frames, as sf_write_float expects; with several channels it has to
    // be a multiple of them.
    const auto count = static_cast<sf_count_t>(samples.size());
    finish(file, sf_write_float(file, samples.data(), count), count, path);
}

bool canWrite(int format, int channels)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    return sf_format_check(&info) == SF_TRUE;
}

} // namespace tessaril::test::SoundFileWriter
