#include "dsp/WideMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Lengths around the lane width, so every tail runs.
TEST (WideMix, AGainScalesEverySampleAndARampMovesLinearlyAcrossTheBlock)
{
    for (const int length : { 1, 7, 8, 9, 17, 512, 4099 })
    {
        std::vector<float> samples ((size_t) length);

        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = (float) std::sin (0.37 * i + 0.2);

        // halving is exact in binary: each sample is half of what it was
        auto halved = samples;
        scaleSamples (halved.data(), 0.5f, length);

        for (int i = 0; i < length; ++i)
            ASSERT_EQ (halved[(size_t) i], samples[(size_t) i] * 0.5f) << length << " at " << i;

        // a ramp from silence to unity over a block of ones reads as the ramp itself
        std::vector<float> ones ((size_t) length, 1.0f);
        scaleSamplesWithRamp (ones.data(), 0.0f, 1.0f / (float) length, length);

        EXPECT_EQ (ones[0], 0.0f) << length;

        for (int i = 1; i < length; ++i)
        {
            ASSERT_NEAR (ones[(size_t) i], (double) i / length, 1.0e-6) << length << " at " << i;
            ASSERT_GT (ones[(size_t) i], ones[(size_t) i - 1]) << length << " at " << i;
        }
    }
}

TEST (WideMix, ACrossfadeOfTwoConstantsGivesTheirWeightedSum)
{
    for (const int length : { 1, 9, 512, 4099 })
    {
        struct Case
        {
            float destGain, sourceGain, expected;
        };

        // dest 0.5, source 0.25
        for (const auto c : { Case { 0.5f, 0.5f, 0.375f }, Case { 1.0f, 0.5f, 0.625f }, Case { 0.0f, 1.0f, 0.25f },
                              Case { 0.5f, 1.0f, 0.5f }, Case { 0.0f, 0.5f, 0.125f } })
        {
            std::vector<float> dest ((size_t) length, 0.5f), source ((size_t) length, 0.25f);
            // the source covers only the first part: the rest of the destination is only scaled
            const auto covered = (length + 1) / 2;
            crossfadeSamples (dest.data(), c.destGain, source.data(), c.sourceGain, covered, length);

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (dest[(size_t) i], i < covered ? c.expected : 0.5f * c.destGain)
                    << length << " " << c.destGain << "/" << c.sourceGain << " at " << i;
        }
    }
}
