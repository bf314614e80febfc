/*
 * Checks the noise generator by the statistics of a large sample, then its handling of odd counts
 * and array ends.
 */
#include "ui/effect_editors/GaussianNoise.h"

#include <gtest/gtest.h>

#include <cmath>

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
    // Variance is the mean of the squares less the square of the mean.
    const auto deviation = std::sqrt (squares / noise.size() - mean * mean);

    // With 20000 values the mean's standard error is about 1 / sqrt (20000) = 0.007, so 0.03
    // leaves room for about four of them.
    EXPECT_NEAR (mean, 0.0, 0.03);
    EXPECT_NEAR (deviation, 1.0, 0.03);
    // A normal distribution has about 4.55 % beyond two deviations (a uniform one has none).
    EXPECT_NEAR (beyondTwo / 20000.0, 0.0455, 0.01);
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
    // 9 serves as a marker: a normal value lies nine deviations out practically never, so a
    // changed element was written.
    float values[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    fillGaussianNoise (values, 5);
    EXPECT_NE (values[0], 9.0f);
    EXPECT_NE (values[4], 9.0f);
    EXPECT_EQ (values[5], 9.0f);
    fillGaussianNoise (values, 0);
    fillGaussianNoise (nullptr, 4);
}
