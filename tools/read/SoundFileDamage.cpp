#include "SoundFileDamage.h"

#include "OggStreamEnd.h"

#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string_view>

namespace tessaril::SoundFileDamage {

namespace {

constexpr std::size_t LogBytes = 16384;  // more than libsndfile keeps
// Sizes that recorders write into a header before they know the length (0, or all ones).
constexpr std::uint64_t UnknownLengthFrom = 0xFFFFF000u;
// MP3 without an exact frame count in its header declares an estimate from the bit rate, and
// an Ogg stream's length is its last page's granule position, which encoders may round.
constexpr double EstimateLeeway = 0.01;

// The size a data chunk declares, scaled to frames, when the file holds less than that:
// libsndfile logs "data : 264600 (should be 105813)" (WAV) or "SSND : ..." (AIFF) and
// reads what is there.
double declaredByDataChunk(const std::string& log, sf_count_t framesInFile)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::uint64_t declared = 0;
        std::uint64_t present = 0;
        const std::string_view text = line;
        const bool dataChunk = text.starts_with("data : ") || text.starts_with(" SSND : ");
        if (!dataChunk
            || std::sscanf(line.c_str() + line.find(':') + 1, " %" SCNu64 " (should be %" SCNu64 ")", &declared,
                           &present)
                   != 2)
            continue;
        if (present == 0 || declared == 0 || declared >= UnknownLengthFrom)
            return 0;
        return static_cast<double>(framesInFile) * static_cast<double>(declared) / static_cast<double>(present);
    }
    return 0;
}

// "FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC" -> "lost sync"
std::string decoderError(const std::string& log)
{
    constexpr std::string_view Marker = "ERROR : FLAC__STREAM_DECODER_ERROR_STATUS_";
    const std::size_t at = log.find(Marker);
    if (at == std::string::npos)
        return {};
    std::string status = log.substr(at + Marker.size(), log.find('\n', at) - at - Marker.size());
    for (char& c : status)
        c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return status;
}

std::string logOf(SNDFILE* file)
{
    std::string log(LogBytes, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(log.find('\0'));
    return log;
}

// What the decoder met on its way: a hole in an Ogg stream, or a FLAC frame it gave up on.
std::string faultIn(const std::string& log)
{
    if (log.find("Corrupted bitstream") != std::string::npos || log.find("reports a hole") != std::string::npos)
        return "damaged (part of the stream is missing)";
    // A decoder that lost its way at the very end met a cut file: "ends early" says that better.
    const bool reachedEnd = log.find("DECODER_END_OF_STREAM") != std::string::npos;
    if (const std::string error = decoderError(log); !error.empty() && !reachedEnd)
        return "damaged (" + error + ")";
    return {};
}

} // namespace

std::string seconds(double value)
{
    std::array<char, 32> text;
    std::snprintf(text.data(), text.size(), "%.2f", value);
    std::string result = text.data();
    if (result.size() > 3 && result.back() == '0')
        result.pop_back();
    return result;
}

std::string fault(SNDFILE* file)
{
    return faultIn(logOf(file));
}

std::string describe(SNDFILE* file, const SF_INFO& info, sf_count_t framesRead, int descriptor)
{
    const std::string log = logOf(file);
    const double rate = info.samplerate;
    const std::string read = seconds(static_cast<double>(framesRead) / rate) + " s read";
    const bool lengthKnown = info.frames > 0 && info.frames < SF_COUNT_MAX;
    double declared = lengthKnown ? static_cast<double>(info.frames) : 0;
    if (const double byChunk = declaredByDataChunk(log, info.frames); byChunk > declared)
        declared = byChunk;
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const bool estimated = container == SF_FORMAT_MPEG || container == SF_FORMAT_OGG;
    const double allowed = estimated ? declared * (1 - EstimateLeeway) : declared;

    const std::string decoderFault = faultIn(log);
    if (static_cast<double>(framesRead) < allowed) {
        const std::string phrase = decoderFault.empty() ? "ends early" : decoderFault;
        return phrase + ": " + seconds(declared / rate) + " s declared, " + read;
    }
    if (!decoderFault.empty())
        return decoderFault + ", " + read;
    // Only the pages can tell a cut stream from one whose last page was read early.
    if (log.find("without an End-Of-Stream flag") != std::string::npos
        && OggStreamEnd::endsWhole(descriptor) == false)
        return "ends early: cut off before the end of its stream, " + read;
    return {};
}

} // namespace tessaril::SoundFileDamage
