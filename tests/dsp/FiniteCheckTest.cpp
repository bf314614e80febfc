/*
 * Plants one bad value at a time in otherwise finite blocks and asks the checks to find it. The
 * first test also runs the repair and compares the whole block with a copy that has a zero in that
 * one place. The second puts bad values just outside and just inside the range a buffer check is
 * given, and the third does the same around a magnitude limit.
 */
#include "dsp/FiniteCheck.h"
#include "dsp/SampleGuards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Every position of a block, so both the vectorised body and the tail are covered.
TEST (FiniteCheck, ANonNumberOrInfinityAnywhereIsFoundAndOnlyItIsZeroed)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (const int length : { 1, 7, 8, 9, 21 })
    {
        std::vector<float> clean ((size_t) length);

        // The pattern holds the extremes that still count as finite. From four samples on it has
        // the largest float twice, so a check that added samples up would overflow to infinity and
        // reject a good block.
        for (int i = 0; i < length; ++i)
            clean[(size_t) i] = i % 3 == 0 ? std::numeric_limits<float>::max() : (i % 3 == 1 ? -1.0e-40f : 0.25f);

        EXPECT_TRUE (samplesAreFinite (clean.data(), length)) << length; // the largest number and a denormal are finite

        for (const auto value : bad)
        {
            for (int at = 0; at < length; ++at)
            {
                auto samples = clean;
                samples[(size_t) at] = value;
                ASSERT_FALSE (samplesAreFinite (samples.data(), length)) << length << " " << at;

                zeroNonFiniteSamples (samples.data(), length);
                auto expected = clean;
                expected[(size_t) at] = 0.0f;
                // A NaN never compares equal, so one left behind fails here, as does a neighbour
                // that was changed.
                ASSERT_EQ (samples, expected) << length << " " << at;
            }
        }
    }
}

TEST (FiniteCheck, ABufferIsCheckedOverItsFirstChannelsAndSamplesOnly)
{
    juce::AudioBuffer<float> buffer (3, 16);
    buffer.clear();
    buffer.setSample (2, 3, std::numeric_limits<float>::quiet_NaN());
    // Channel 1 is bad at index 12, so a count of 12 stops just before it and 13 takes it in.
    // Channel 2 is bad at index 3, which a count of 4 reaches.
    buffer.setSample (1, 12, std::numeric_limits<float>::infinity());

    EXPECT_TRUE (allSamplesFinite (buffer, 1, 16));
    EXPECT_TRUE (allSamplesFinite (buffer, 2, 12));
    EXPECT_FALSE (allSamplesFinite (buffer, 2, 13));
    EXPECT_FALSE (allSamplesFinite (buffer, 3, 4));
}

// Every position of every tail: a sample at the limit, either sign, is inside; one just past it or a NaN
// is not.
TEST (FiniteCheck, SamplesWithinALimitIncludeTheLimitAndNeverANaN)
{
    constexpr float limit = 20.0f;

    for (const int length : { 1, 7, 8, 9, 17, 512 })
    {
        std::vector<float> samples ((size_t) length, 0.5f);
        EXPECT_TRUE (samplesWithin (samples.data(), length, limit)) << length;

        for (int at = 0; at < length; ++at)
        {
            auto probe = samples;
            probe[(size_t) at] = -limit;
            ASSERT_TRUE (samplesWithin (probe.data(), length, limit)) << length << " " << at;
            // The next float above 20, the smallest excess there is.
            probe[(size_t) at] = std::nextafter (limit, 100.0f);
            ASSERT_FALSE (samplesWithin (probe.data(), length, limit)) << length << " " << at;
            probe[(size_t) at] = -std::numeric_limits<float>::infinity();
            ASSERT_FALSE (samplesWithin (probe.data(), length, limit)) << length << " " << at;
            probe[(size_t) at] = std::numeric_limits<float>::quiet_NaN();
            ASSERT_FALSE (samplesWithin (probe.data(), length, limit)) << length << " " << at;
        }
    }
}
