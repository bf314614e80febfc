/*
 * Checks the noise by its statistics and by how many values it writes. Sums are kept in double
 * over 20000 values, giving the mean, the deviation and the share in the tails. The seeds are
 * fixed, so a result repeats from run to run.
 */
#include "dsp/GaussianNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (GaussianNoise, HasZeroMeanAndUnitDeviation)
{
    const auto noise = makeGaussianNoise (20000);
    ASSERT_EQ (noise.size(), 20000);

    double sum = 0.0, squares = 0.0;
    int beyondTwo = 0;
    for (const auto v : noise)
    {
        ASSERT_TRUE (std::isfinite (v));
        sum += v;
        squares += (double) v * v;
        beyondTwo += std::abs (v) > 2.0f ? 1 : 0;
    }
    const auto mean = sum / noise.size();
    // The deviation is the root of the mean square less the squared mean.
    const auto deviation = std::sqrt (squares / noise.size() - mean * mean);

    // The mean of 20000 unit normals strays by about 1 / sqrt (20000) = 0.007, so 0.03 leaves more
    // than four times that.
    EXPECT_NEAR (mean, 0.0, 0.03);
    EXPECT_NEAR (deviation, 1.0, 0.03);
    // A normal distribution has about 4.55 % beyond two deviations (a uniform one has none).
    EXPECT_NEAR (beyondTwo / 20000.0, 0.0455, 0.01);
}

TEST (GaussianNoise, EverySeedGivesANormalDistribution)
{
    std::vector<float> values (20000);
    for (int seed = 0; seed < 1000; ++seed)
    {
        fillGaussianNoise (values.data(), (int) values.size(), seed);
        double sum = 0.0, squares = 0.0;
        for (const auto v : values)
        {
            sum += v;
            squares += (double) v * v;
        }
        const auto mean = sum / values.size();
        ASSERT_NEAR (mean, 0.0, 0.03) << "seed " << seed;
        ASSERT_NEAR (std::sqrt (squares / values.size() - mean * mean), 1.0, 0.03) << "seed " << seed;
    }

    // The cosine value of a pair comes first: one value is the first of two.
    float one = 0.0f, two[2] = {};
    // An odd count ends on half a pair, which must not change the value kept.
    fillGaussianNoise (&one, 1, 42);
    fillGaussianNoise (two, 2, 42);
    EXPECT_EQ (one, two[0]);
}

TEST (GaussianNoise, GivesExactlyTheValuesAskedFor)
{
    EXPECT_EQ (makeGaussianNoise (7).size(), 7);
    EXPECT_EQ (makeGaussianNoise (1).size(), 1);
    EXPECT_TRUE (makeGaussianNoise (0).isEmpty());
    EXPECT_TRUE (makeGaussianNoise (-5).isEmpty());
}

TEST (GaussianNoise, FillLeavesTheRestOfTheArrayAlone)
{
    float values[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    // Five is odd: the unused second half of the third pair would land in values[5].
    fillGaussianNoise (values, 5);
    EXPECT_NE (values[0], 9.0f);
    EXPECT_NE (values[4], 9.0f);
    EXPECT_EQ (values[5], 9.0f);
    // Nothing is asserted after these; a zero count and a null array only have to return.
    fillGaussianNoise (values, 0);
    fillGaussianNoise (nullptr, 4);
}
