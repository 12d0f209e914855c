/*
 * Checks the fast band analysis against a reference implementation, and both against levels
 * written out by hand, on blocks of unsigned 8-bit samples whose zero line is 128. Two small
 * helpers turn a block into a row of levels, one through each path, and the comparisons are made
 * on those rows or on single entries of them. Further tests cover what the levels rest on: the
 * rounding, the integer cosine and sine coefficients and the table of bands. Rows count from 0 but
 * bands from 1, so band 20 is entry 19.
 */
#include "BandAnalyser.h"
#include "BandTable.h"
#include "Coefficients.h"
#include "ReferenceAnalyser.h"
#include "Rounding.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

using namespace tessaril;
using tessaril::test::constantBlock;
using tessaril::test::tone;

namespace {

using Row = std::array<std::int32_t, BandCount>;

// Makes a new analyser for each call, so results compared through this helper cannot depend on an
// earlier block; the test for surviving state has to keep an analyser of its own.
Row levelsOf(const std::vector<std::uint8_t>& block)
{
    BandAnalyser analyser;
    BandLevels levels;
    analyser.analyse(block, levels);
    return levels.values;
}

Row referenceLevelsOf(const std::vector<std::uint8_t>& block)
{
    BandLevels levels;
    ReferenceAnalyser::analyse(block, levels);
    return levels.values;
}

struct GoldenCase {
    std::string name;
    std::vector<std::uint8_t> block;
    Row expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of dumping the whole block.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenLevels : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenLevels, FastAndReferencePathsGiveTheKnownLevels)
{
    const GoldenCase& c = GetParam();
    EXPECT_EQ(levelsOf(c.block), c.expected);
    EXPECT_EQ(referenceLevelsOf(c.block), c.expected);
}

constexpr Row Zero{};
// Shared by the blocks of 255 and of 0: offsets of +127 and -128 from the zero line differ in sign
// and by one step, yet must round to the same levels.
constexpr Row ConstantOffset{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 6, 7, 10, 10, 3};
constexpr Row OneKilohertz{0, 0, 1, 0, 3, 0, 8, 17, 71, 0, 10, 0, 7, 3, 3, 0, 4, 2, 5, 3};

// The last argument makes each case's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Blocks, GoldenLevels,
    testing::Values(GoldenCase{"Silence", constantBlock(128), Zero},
                    GoldenCase{"AllOneAboveZeroLine", constantBlock(129), Zero},
                    GoldenCase{"Constant255", constantBlock(255), ConstantOffset},
                    GoldenCase{"Constant0", constantBlock(0), ConstantOffset},
                    GoldenCase{"FullScale1kHzTone", tone(1000), OneKilohertz}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

TEST(BandAnalyser, FullScaleToneAtEachBandsOwnFrequency)
{
    // Entry n - 1 is the level band n shows for a tone at its own frequency; what the other bands
    // show for that tone is not checked here.
    constexpr Row ownLevel{58, 58, 58, 71, 71, 71, 71, 71, 71, 80, 80, 80, 80, 80, 79, 80, 92, 93, 94, 91};
    for (const BandSpec& band : BandTable) {
        const auto block = tone(band.frequency);
        EXPECT_EQ(levelsOf(block)[band.band - 1], ownLevel[band.band - 1]) << band.caption;
        EXPECT_EQ(referenceLevelsOf(block)[band.band - 1], ownLevel[band.band - 1]) << band.caption;
    }
}

TEST(BandAnalyser, SamplesPastEachWindowHaveNoEffect)
{
    // Loud noise written past a window must leave that band's level alone.
    tessaril::test::NoiseSource noise(7);
    const auto base = tone(1000);
    struct Tail {
        std::size_t from;
        std::vector<int> bands;
    };
    // Each tail lists only bands whose windows end by its first noisy index. Band 20 uses 30
    // samples, 0 to 29, so noise from index 30 must not reach it, while longer windows do take it
    // in.
    for (const Tail& tail : {Tail{4100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                             Tail{106, {13, 15, 16, 17, 18, 19, 20}}, Tail{30, {20}}}) {
        auto noisy = base;
        for (std::size_t i = tail.from; i < noisy.size(); ++i)
            noisy[i] = noise.next();
        const Row clean = levelsOf(base);
        const Row changed = levelsOf(noisy);
        for (int band : tail.bands)
            EXPECT_EQ(changed[band - 1], clean[band - 1]) << "band " << band << ", noise from " << tail.from;
    }
}

TEST(BandAnalyser, NoStateSurvivesFromOneBlockToTheNext)
{
    BandAnalyser analyser;
    BandLevels first;
    BandLevels again;
    const auto block = tone(440);
    // The same block is analysed first and last on one analyser, with different and shorter input
    // in between; anything carried over would make the two results differ.
    analyser.analyse(block, first);
    analyser.analyse(tone(3000), again);
    analyser.analyse(constantBlock(0, 10), again);  // a short block in between, too
    analyser.analyse(block, again);
    EXPECT_EQ(first, again);
}

TEST(BandAnalyser, LevelsRoundHalfToEven)
{
    // Band 20 has d = 29 and s = 70: |A| + |B| = 5075 gives exactly 175 / 70 = 2.5, which must
    // round to 2 (rounding half away from zero would say 3). Sample 0 has C = 100 and S = 0, and
    // sample 1 adds 25 to |A| + |B| per unit once its coefficients are known; build the sum from
    // those two samples and check that it is what we meant before checking the level.
    const BandSpec& band = bandSpec(20);
    const int c1 = cosineCoefficient(1, band.frequency);
    const int s1 = sineCoefficient(1, band.frequency);
    ASSERT_EQ(c1 + s1 > 0, true);

    // Samples left at 128 add nothing to the sums, so samples 0 and 1 alone decide the level. Both
    // are overwritten for the second sum, which is why the block needs no reset.
    auto block = constantBlock(128);
    // Search two sample values for an exact sum of 5075 (2.5) and of 7105 (3.5).
    for (const auto& [sum, expected] : {std::pair{5075, 2}, std::pair{7105, 4}}) {
        bool found = false;
        for (int x0 = -128; x0 <= 127 && !found; ++x0)
            for (int x1 = -128; x1 <= 127 && !found; ++x1) {
                // Sample 0 appears only here because its sine coefficient is 0. Alone it gives
                // multiples of 100, so sample 1 must supply the rest of 5075.
                const int a = x0 * 100 + x1 * c1;
                const int b = x1 * s1;
                if (std::abs(a) + std::abs(b) != sum)
                    continue;
                // Both loop conditions test this flag, so the first matching pair ends the whole
                // search.
                found = true;
                block[0] = static_cast<std::uint8_t>(128 + x0);
                block[1] = static_cast<std::uint8_t>(128 + x1);
            }
        // Without a match the block would still hold its earlier samples, and the level checked
        // below would say nothing about this sum.
        ASSERT_TRUE(found) << sum;
        EXPECT_EQ(levelsOf(block)[19], expected) << "sum " << sum;
        EXPECT_EQ(ReferenceAnalyser::bandLevel(block, band), expected) << "sum " << sum;
    }
}

TEST(Rounding, TiesGoToEven)
{
    // 0.5 and 2.5 tell this rule from rounding half away from zero, 1.5 and 99.5 from cutting the
    // fraction off; 2.4999 and 2.5001 show that only exact ties are special.
    const std::pair<double, int> cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},    {-0.5, 0},  {-1.5, -2},
                                            {2.4999, 2}, {2.5001, 3}, {-2.5, -2}, {99.5, 100}, {100.0, 100}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(roundHalfEven(value), expected) << value;
}

TEST(Coefficients, DoubleAgreesWithExtendedPrecisionForEveryIndex)
{
    // The coefficients are defined at extended precision; double must give the same integers.
    for (const BandSpec& band : BandTable)
        for (int i = 0; i < band.length; ++i) {
            const long double phase = ((i * 2.0L * std::numbers::pi_v<long double>) * band.frequency) / 44100.0L;
            const long double c = 100.0L * std::cos(phase);
            const long double s = 100.0L * std::sin(phase);
            // Works from the floor, so negative ties come out right too: -2.5 has floor -3 and
            // difference 0.5, and as -3 is odd the result is -2; -1.5 has the even floor -2 and
            // stays there.
            const auto evenRound = [](long double v) {
                const long double down = std::floor(v);
                const long double diff = v - down;
                return static_cast<int>(diff > 0.5L || (diff == 0.5L && std::fmod(down, 2.0L) != 0) ? down + 1 : down);
            };
            ASSERT_EQ(cosineCoefficient(i, band.frequency), evenRound(c)) << band.caption << " index " << i;
            ASSERT_EQ(sineCoefficient(i, band.frequency), evenRound(s)) << band.caption << " index " << i;
        }
}

TEST(BandAnalyser, MatchesTheReferenceOnRandomAndSyntheticBlocks)
{
    tessaril::test::NoiseSource noise(12345);
    // The order gives meaning to the index in a failure: 0 to 299 are noise, then come two tones
    // per band, then the two extremes. Block 304 is band 3's own frequency, 305 the same band 3 %
    // higher.
    std::vector<std::vector<std::uint8_t>> blocks;
    for (int k = 0; k < 300; ++k)
        blocks.push_back(noise.block());
    for (const BandSpec& band : BandTable) {
        blocks.push_back(tone(band.frequency));
        blocks.push_back(tone(band.frequency * 1.03, 4410, 60.0, 1234));
    }
    // Extremes: alternating full-scale samples and square waves push the sums to their limits.
    std::vector<std::uint8_t> alternating(4410), square(4410);
    for (std::size_t i = 0; i < 4410; ++i) {
        alternating[i] = i % 2 ? 0 : 255;
        // Eleven samples high and eleven low make a period of 22 samples, about 2005 Hz at 44,100
        // samples a second.
        square[i] = (i / 11) % 2 ? 0 : 255;
    }
    blocks.push_back(alternating);
    blocks.push_back(square);

    for (std::size_t k = 0; k < blocks.size(); ++k)
        ASSERT_EQ(levelsOf(blocks[k]), referenceLevelsOf(blocks[k])) << "block " << k;
}

TEST(BandAnalyser, ShortBlocksCountMissingSamplesAsSilence)
{
    tessaril::test::NoiseSource noise(99);
    // Sizes 29 and 30 lie on either side of band 20's window being full; 0 checks that an empty
    // block is accepted.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{29}, std::size_t{30}, std::size_t{105},
                             std::size_t{2000}, std::size_t{4099}}) {
        const auto shortBlock = noise.block(size);
        auto padded = shortBlock;
        padded.resize(4410, 128);
        // The span ends where the data ends: ASan catches any read past it.
        const std::vector<std::uint8_t> exact(shortBlock.begin(), shortBlock.end());
        EXPECT_EQ(levelsOf(exact), levelsOf(padded)) << size;
        // Compared with the fast path's padded result, so both paths must treat the missing
        // samples alike.
        EXPECT_EQ(referenceLevelsOf(exact), levelsOf(padded)) << size;
    }
}

TEST(BandTable, RowsAreConsistent)
{
    for (std::size_t k = 0; k < BandTable.size(); ++k) {
        const BandSpec& band = BandTable[k];
        // The tests above index rows with the band's number less one, which holds only while the
        // table is in this order without gaps.
        EXPECT_EQ(band.band, static_cast<int>(k) + 1);
        // For band 20 this is 30 - 1 = 29, the d used in the rounding test.
        EXPECT_EQ(band.divisor, band.length - 1);
        EXPECT_LE(static_cast<std::size_t>(band.length), AnalysedSamples);
        if (k > 0) {
            EXPECT_GT(band.frequency, BandTable[k - 1].frequency);
        }
    }
    EXPECT_EQ(bandSpec(15).length, bandSpec(13).length);
}

} // namespace
