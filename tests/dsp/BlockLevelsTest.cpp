#include "dsp/BlockLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Lengths around the vector width, so every tail length runs.
TEST (BlockLevels, ASineOfEveryLengthHasItsRmsAndPeak)
{
    for (const int length : { 1, 3, 7, 8, 9, 15, 16, 17, 512, 4099 })
    {
        std::vector<float> samples ((size_t) length);
        double sum = 0.0;
        float peak = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            samples[(size_t) i] = (float) (0.8 * std::sin (0.37 * i + 0.2));
            sum += (double) samples[(size_t) i] * samples[(size_t) i];
            peak = std::max (peak, std::abs (samples[(size_t) i]));
        }

        const auto levels = measureBlockLevels (samples.data(), length);
        EXPECT_NEAR (levels.sumOfSquares, sum, 1.0e-5 * sum) << length;
        EXPECT_EQ (levels.magnitude, peak) << length;
        EXPECT_NEAR (blockRms (samples.data(), length), std::sqrt (sum / length), 1.0e-6) << length;
    }

    // a negative peak counts by its magnitude, wherever it falls
    std::vector<float> spike (21, 0.1f);
    spike[19] = -0.9f;
    EXPECT_EQ (measureBlockLevels (spike.data(), 21).magnitude, 0.9f);
}

TEST (BlockLevels, SilenceIsZeroAndANonNumberMakesTheSumOne)
{
    std::vector<float> silence (100, 0.0f);
    EXPECT_EQ (blockRms (silence.data(), 100), 0.0f);
    EXPECT_EQ (measureBlockLevels (silence.data(), 100).magnitude, 0.0f);
    EXPECT_EQ (blockRms (silence.data(), 0), 0.0f);

    for (const int at : { 2, 50, 99 })
    {
        auto bad = silence;
        bad[(size_t) at] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE (std::isnan (blockRms (bad.data(), 100))) << at;
        bad[(size_t) at] = std::numeric_limits<float>::infinity();
        EXPECT_FALSE (std::isfinite (blockRms (bad.data(), 100))) << at;
    }
}

// Two channels measured together, as the meters do, give each the levels it has alone, whatever the
// length and wherever a non-number falls.
TEST (BlockLevels, TwoChannelsTogetherGiveWhatEachGivesAlone)
{
    for (const int length : { 1, 7, 8, 9, 16, 17, 512, 4099 })
    {
        std::vector<float> a ((size_t) length), b ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            a[(size_t) i] = (float) (0.9 * std::sin (0.37 * i + 0.2));
            b[(size_t) i] = (float) (0.3 * std::cos (1.91 * i) + 1.0e-3 * i);
        }

        for (const int bad : { -1, 0, length / 2, length - 1 })
        {
            if (bad >= 0)
                b[(size_t) bad] = std::numeric_limits<float>::quiet_NaN();

            BlockLevels first, second;
            measureBlockLevels (a.data(), b.data(), length, first, second);
            const auto aloneA = measureBlockLevels (a.data(), length), aloneB = measureBlockLevels (b.data(), length);

            EXPECT_EQ (first.sumOfSquares, aloneA.sumOfSquares) << length;
            EXPECT_EQ (first.magnitude, aloneA.magnitude) << length;
            EXPECT_EQ (std::isnan (second.sumOfSquares), bad >= 0) << length;

            if (bad < 0)
            {
                EXPECT_EQ (second.sumOfSquares, aloneB.sumOfSquares) << length;
            }

            EXPECT_EQ (second.magnitude, aloneB.magnitude) << length << " " << bad;
        }
    }
}
