// tessaril_make_sound: exact test sound for a pipe source, unsigned 8-bit mono 44,100 Hz
// on stdout. Sound tools dither 8-bit output; this writes exactly the samples asked for.
//
//   tessaril_make_sound KIND LENGTH [--pace | --speed X]
//   KIND:   --constant V | --tone HZ [--amplitude A] | --noise SEED | --varying | --music
//   LENGTH: --seconds S | --blocks N (4410 samples each) | --forever
//   --pace  real time: 441 samples every 10 ms against a steady clock (no drift)
//   --speed X  paced X times faster than real time (long runs in less time)
//
// When the reader goes away the program ends quietly with status 0.

#include "BandTable.h"
#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tessaril;

constexpr std::size_t PaceSamples = 441;                     // 10 ms of sound
constexpr std::chrono::milliseconds PaceInterval{10};
constexpr std::size_t VaryingSegmentSamples = 3 * BlockSamples;  // the varying sound changes every 3 blocks

enum class Kind { None, Constant, Tone, Noise, Varying, Music };

struct Options {
    Kind kind = Kind::None;
    int constant = 0;
    double frequency = 0;
    double amplitude = 127.0;
    std::uint64_t seed = 0;
    bool lengthGiven = false;
    bool forever = false;
    std::uint64_t samples = 0;
    bool pace = false;
    double speed = 1.0;  // paced sound: times real time
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "tessaril_make_sound: %s\n"
                 "usage: tessaril_make_sound KIND LENGTH [--pace | --speed X]\n"
                 "  KIND:   --constant V | --tone HZ [--amplitude A] | --noise SEED | --varying | --music\n"
                 "  LENGTH: --seconds S | --blocks N | --forever\n",
                 problem);
    std::exit(2);
}

double number(const char* text, const char* option)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0')
        usage((std::string("not a number after ") + option).c_str());
    return value;
}

Options parse(int argc, char** argv)
{
    Options o;
    auto setKind = [&o](Kind k) {
        if (o.kind != Kind::None)
            usage("give one kind of sound");
        o.kind = k;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage((std::string(arg) + " needs a value").c_str());
            return argv[++i];
        };
        if (arg == "--constant") {
            setKind(Kind::Constant);
            const double v = number(value(), "--constant");
            if (v < 0 || v > 255 || v != static_cast<int>(v))
                usage("--constant takes a whole number 0..255");
            o.constant = static_cast<int>(v);
        } else if (arg == "--tone") {
            setKind(Kind::Tone);
            o.frequency = number(value(), "--tone");
        } else if (arg == "--amplitude") {
            o.amplitude = number(value(), "--amplitude");
            if (o.amplitude < 0 || o.amplitude > 127)
                usage("--amplitude takes 0..127");
        } else if (arg == "--noise") {
            setKind(Kind::Noise);
            o.seed = static_cast<std::uint64_t>(number(value(), "--noise"));
        } else if (arg == "--music") {
            setKind(Kind::Music);
        } else if (arg == "--varying") {
            setKind(Kind::Varying);
        } else if (arg == "--seconds") {
            const double s = number(value(), "--seconds");
            if (s < 0)
                usage("--seconds must not be negative");
            o.samples = static_cast<std::uint64_t>(s * SampleRate + 0.5);
            o.lengthGiven = true;
        } else if (arg == "--blocks") {
            const double n = number(value(), "--blocks");
            if (n < 0 || n != static_cast<std::uint64_t>(n))
                usage("--blocks takes a whole number");
            o.samples = static_cast<std::uint64_t>(n) * BlockSamples;
            o.lengthGiven = true;
        } else if (arg == "--forever") {
            o.forever = true;
            o.lengthGiven = true;
        } else if (arg == "--pace") {
            o.pace = true;
        } else if (arg == "--speed") {
            o.speed = number(value(), "--speed");
            if (!(o.speed > 0))
                usage("--speed takes a positive number");
            o.pace = true;
        } else {
            usage((std::string("unknown option ") + std::string(arg)).c_str());
        }
    }
    if (o.kind == Kind::None)
        usage("no kind of sound given");
    if (!o.lengthGiven)
        usage("no length given");
    return o;
}

// Fills chunks of the stream in order; every kind is a pure function of the sample index
// (noise: of the samples before it), so any chunking gives the same bytes.
class Generator {
public:
    explicit Generator(const Options& o) : options(o), noise(o.seed) {}

    void fill(std::vector<std::uint8_t>& out)
    {
        switch (options.kind) {
        case Kind::Constant:
            std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(options.constant));
            break;
        case Kind::Tone:
            out = test::tone(options.frequency, out.size(), options.amplitude, index);
            break;
        case Kind::Noise:
            for (auto& s : out)
                s = noise.next();
            break;
        case Kind::Varying:
            fillVarying(out);
            break;
        case Kind::Music:
            fillMusic(out);
            break;
        case Kind::None:
            break;
        }
        index += out.size();
    }

private:
    // Steps through the bands' frequencies, and through four loudnesses, so every meter
    // moves up and down.
    void fillVarying(std::vector<std::uint8_t>& out)
    {
        static constexpr double Loudness[] = {127.0, 40.0, 90.0, 10.0};
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = index + done;
            const std::uint64_t segment = at / VaryingSegmentSamples;
            const std::size_t left = VaryingSegmentSamples - static_cast<std::size_t>(at % VaryingSegmentSamples);
            const std::size_t n = std::min(left, out.size() - done);
            const double frequency = BandTable[segment % BandCount].frequency;
            const double amplitude = Loudness[(segment / BandCount + segment) % std::size(Loudness)];
            const auto part = test::tone(frequency, n, amplitude, static_cast<std::size_t>(at));
            std::copy(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(done));
            done += n;
        }
    }

    // Something like a song at 120 beats a minute: a kick drum on every beat, a hi-hat on
    // every half beat, a bass note per beat and a three-note chord per bar, walking through
    // a few chords. Loud in the low bands, busy in the high ones, never the same two blocks.
    void fillMusic(std::vector<std::uint8_t>& out)
    {
        constexpr double Rate = SampleRate;
        constexpr double Beat = Rate / 2;  // samples
        constexpr double Bass[] = {55.0, 55.0, 73.4, 82.4, 61.7, 61.7, 49.0, 82.4};
        constexpr double Chords[][3] = {{220.0, 277.2, 329.6}, {293.7, 370.0, 440.0},
                                        {246.9, 311.1, 370.0}, {196.0, 246.9, 293.7}};
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double n = static_cast<double>(index + i);
            const double t = n / Rate;
            const auto beat = static_cast<std::uint64_t>(n / Beat);
            const double sinceBeat = (n - static_cast<double>(beat) * Beat) / Rate;
            const double sinceHalf = std::fmod(n, Beat / 2) / Rate;
            const double kick = 45.0 * std::exp(-sinceBeat * 18.0) * std::sin(2 * std::numbers::pi * 60.0 * sinceBeat);
            // The hi-hat's noise is a hash of the sample index, so any chunking gives the same bytes.
            std::uint64_t h = (index + i) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 32;
            const double hat = 18.0 * std::exp(-sinceHalf * 60.0) * (static_cast<double>(h & 0xffff) / 32768.0 - 1.0);
            const double bass = 22.0 * std::sin(2 * std::numbers::pi * Bass[beat % std::size(Bass)] * t);
            double chord = 0;
            for (double f : Chords[(beat / 4) % std::size(Chords)])
                chord += 9.0 * std::sin(2 * std::numbers::pi * f * t);
            const double sample = std::clamp(std::round(kick + hat + bass + chord), -128.0, 127.0);
            out[i] = static_cast<std::uint8_t>(128 + static_cast<int>(sample));
        }
    }

    const Options& options;
    test::NoiseSource noise;
    std::uint64_t index = 0;
};

// False when the reader has gone away.
bool writeAll(const std::vector<std::uint8_t>& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                return false;
            std::perror("tessaril_make_sound: write");
            std::exit(1);
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);  // a reader that leaves is the normal end of --forever

    Generator generator(options);
    const std::size_t chunk = options.pace ? PaceSamples : BlockSamples;
    std::vector<std::uint8_t> buffer;
    std::uint64_t left = options.forever ? std::numeric_limits<std::uint64_t>::max() : options.samples;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t step = 0; left > 0; ++step) {
        if (options.pace)
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double, std::micro>(PaceInterval) * static_cast<double>(step)
                            / options.speed));
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, left)));
        generator.fill(buffer);
        if (!writeAll(buffer))
            return 0;
        if (!options.forever)
            left -= buffer.size();
    }
    return 0;
}
