/*
 * Lays the rounded cosines and sines of the bands end to end in one zero-filled vector and hands
 * out pointers into it.
 */
#include "CoefficientTable.h"

#include "BandAnalyser.h"
#include "Coefficients.h"

namespace tessaril {

namespace {
// Integer division drops the remainder: 265 samples in lanes of 16 give (265 + 15) / 16 * 16 =
// 272.
std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }
} // namespace

const CoefficientTable& CoefficientTable::instance()
{
    static const CoefficientTable table(BandAnalyser::Lanes);
    return table;
}

CoefficientTable::CoefficientTable(std::size_t lanes)
{
    std::size_t total = 0;
    for (const BandSpec& spec : BandTable)
        total += 2 * roundUp(static_cast<std::size_t>(spec.length), lanes);
    // Sized in full before any pointer is taken: bands keeps raw pointers into storage, which a
    // later reallocation would leave dangling.
    storage.assign(total, 0);

    std::size_t offset = 0;
    for (const BandSpec& spec : BandTable) {
        const std::size_t padded = roundUp(static_cast<std::size_t>(spec.length), lanes);
        std::int16_t* cosine = storage.data() + offset;
        std::int16_t* sine = cosine + padded;
        for (int i = 0; i < spec.length; ++i) {
            cosine[i] = cosineCoefficient(i, spec.frequency);
            sine[i] = sineCoefficient(i, spec.frequency);
        }
        bands[static_cast<std::size_t>(spec.band - 1)] = {cosine, sine, padded};
        offset += 2 * padded;
    }
}

} // namespace tessaril
