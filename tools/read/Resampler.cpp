#include "Resampler.h"

#include "BandTable.h"
#include "Errors.h"

namespace tessaril {

namespace {

constexpr std::size_t PieceFrames = 16384;  // output frames per soxr_process call

} // namespace

Resampler::Resampler(double inputRate) : piece(PieceFrames)
{
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // 20-bit quality: far finer than the 8 bits the bands are computed on.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    resampler = soxr_create(inputRate, SampleRate, 1, &error, &io, &quality, nullptr);
    if (error != nullptr)
        throw InputError(std::string("cannot resample from ") + std::to_string(inputRate) + " Hz: " + error);
}

Resampler::~Resampler()
{
    soxr_delete(resampler);
}

std::span<const float> Resampler::process(std::span<const float> input)
{
    output.clear();
    if (!input.empty())
        run(input.data(), input.size());
    return output;
}

std::span<const float> Resampler::finish()
{
    output.clear();
    run(nullptr, 0);  // no input: soxr drains its filter
    return output;
}

void Resampler::run(const float* input, std::size_t length)
{
    std::size_t used = 0;
    for (;;) {
        std::size_t taken = 0;
        std::size_t made = 0;
        soxr_process(resampler, input != nullptr ? input + used : nullptr, length - used, &taken, piece.data(),
                     piece.size(), &made);
        used += taken;
        output.insert(output.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(made));
        // Done once all input is in and the last call did not fill the piece.
        if (used >= length && made < piece.size())
            break;
    }
}

} // namespace tessaril
