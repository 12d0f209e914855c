#include "RateConverter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace tessaril {

namespace {

// The filter's reach either side, in samples of the lower of the two rates: a transition band
// of about a sixth of the lower Nyquist frequency (3.5 kHz at 44,100).
constexpr double HalfWidth = 32;
// The middle of the transition band as a fraction of the lower Nyquist frequency: 20.3 kHz at
// 44,100, so every band up to 16 kHz is passed whole and little above 22 kHz is folded back.
constexpr double Cutoff = 0.92;
// The Kaiser window's shape: about 80 dB of stop band.
constexpr double KaiserBeta = 8.0;

// The modified Bessel function of the first kind, order zero, by its power series.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double quarterSquare = x * x / 4.0;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        term *= quarterSquare / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

} // namespace

std::optional<RateConverter> RateConverter::between(int inRate, int outRate)
{
    if (inRate <= 0 || outRate <= 0)
        return std::nullopt;
    const int common = std::gcd(inRate, outRate);
    const int phases = outRate / common;
    if (phases > MaxPhases)
        return std::nullopt;
    // Down to a lower rate the filter is wider in input samples, as the band it keeps is narrower.
    const double lower = std::min(1.0, static_cast<double>(outRate) / inRate);
    const int halfTaps = static_cast<int>(std::ceil(HalfWidth / lower));
    return RateConverter(phases, inRate / common, halfTaps, Cutoff * lower);
}

RateConverter::RateConverter(int phases, int step, int halfTaps, double cutoff)
    : phases(phases), step(step), halfTaps(halfTaps), taps(2 * halfTaps),
      coefficients(static_cast<std::size_t>(phases) * static_cast<std::size_t>(2 * halfTaps)),
      history(static_cast<std::size_t>(2 * 2 * halfTaps))
{
    // Row p is the output at p/L past its base input; tap m weighs input base - H + 1 + m, which
    // lies x = p/L + H - 1 - m input samples before it.
    const double windowNorm = besselI0(KaiserBeta);
    std::vector<double> row(static_cast<std::size_t>(taps));
    for (int p = 0; p < phases; ++p) {
        double sum = 0;
        for (int m = 0; m < taps; ++m) {
            const double x = static_cast<double>(p) / phases + halfTaps - 1 - m;
            const double r = x / halfTaps;
            const double window = r * r < 1.0 ? besselI0(KaiserBeta * std::sqrt(1.0 - r * r)) / windowNorm : 0.0;
            row[static_cast<std::size_t>(m)] = cutoff * sinc(cutoff * x) * window;
            sum += row[static_cast<std::size_t>(m)];
        }
        float* out = coefficients.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(taps);
        for (int m = 0; m < taps; ++m)
            out[m] = static_cast<float>(row[static_cast<std::size_t>(m)] / sum);
    }
    reset();
}

void RateConverter::reset()
{
    std::fill(history.begin(), history.end(), 0.0f);  // as if silence came before
    write = 0;
    phase = 0;
    ahead = halfTaps + 1;  // output 0 lies at input 0 and reaches H inputs past it
}

std::size_t RateConverter::outputFor(std::size_t inSamples) const
{
    return inSamples * static_cast<std::size_t>(phases) / static_cast<std::size_t>(step) + 1;
}

void RateConverter::convert(std::span<const float> in, std::vector<float>& out)
{
    const int whole = step / phases;
    const int part = step % phases;
    for (const float x : in) {
        history[static_cast<std::size_t>(write)] = x;
        history[static_cast<std::size_t>(write + taps)] = x;
        write = write + 1 == taps ? 0 : write + 1;
        if (--ahead > 0)
            continue;
        // The window is whole: the last `taps` inputs, oldest first, from `write` on.
        const float* window = history.data() + write;
        while (ahead == 0) {
            const float* weights =
                coefficients.data() + static_cast<std::size_t>(phase) * static_cast<std::size_t>(taps);
            float sum = 0;
            for (int m = 0; m < taps; ++m)
                sum += window[m] * weights[m];
            out.push_back(sum);
            phase += part;
            ahead += whole;
            if (phase >= phases) {
                phase -= phases;
                ++ahead;
            }
        }
    }
}

} // namespace tessaril
