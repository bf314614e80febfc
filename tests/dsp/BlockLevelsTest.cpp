/*
 * Checks block level measurement: the sum of squares, the largest magnitude and the RMS of a run
 * of samples. A plain scalar loop or the separate single-purpose calls supply the reference, and
 * the faster paths (two channels at once, crossfade and measure in one pass) must agree with it.
 * Comparisons between two library paths are exact, while the comparison with the scalar loop
 * allows for rounding in the sum. Lengths just below, at and above multiples of eight exercise
 * both full groups and leftovers. NaN needs its own checks throughout, because it never compares
 * equal to itself.
 */
#include "dsp/BlockLevels.h"
#include "dsp/WideMix.h"

#include <juce_core/juce_core.h>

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
            // Computed in double and then rounded to float, so the reference below has to use the
            // stored float and not the double it came from.
            samples[(size_t) i] = (float) (0.8 * std::sin (0.37 * i + 0.2));
            sum += (double) samples[(size_t) i] * samples[(size_t) i];
            peak = std::max (peak, std::abs (samples[(size_t) i]));
        }

        const auto levels = measureBlockLevels (samples.data(), length);
        // The tolerance is relative to the sum, since the order of the additions changes the
        // rounding. The peak below is one of the inputs with its sign dropped, so it must match
        // exactly.
        EXPECT_NEAR (levels.sumOfSquares, sum, 1.0e-5 * sum) << length;
        EXPECT_EQ (levels.magnitude, peak) << length;
        EXPECT_NEAR (blockRms (samples.data(), length), std::sqrt (sum / length), 1.0e-6) << length;
    }

    // a negative peak counts by its magnitude, wherever it falls
    std::vector<float> spike (21, 0.1f);
    // 21 samples are two groups of eight plus five, so index 19 falls among the leftovers.
    spike[19] = -0.9f;
    EXPECT_EQ (measureBlockLevels (spike.data(), 21).magnitude, 0.9f);
}

TEST (BlockLevels, SilenceIsZeroAndANonNumberMakesTheSumOne)
{
    std::vector<float> silence (100, 0.0f);
    EXPECT_EQ (blockRms (silence.data(), 100), 0.0f);
    EXPECT_EQ (measureBlockLevels (silence.data(), 100).magnitude, 0.0f);
    // A length of zero must give 0, although a mean over no samples would divide zero by zero.
    EXPECT_EQ (blockRms (silence.data(), 0), 0.0f);

    for (const int at : { 2, 50, 99 })
    {
        // Each position starts from a fresh silent copy, so exactly one sample is bad. Positions 2
        // and 50 lie in full groups of eight, 99 in the last four samples.
        auto bad = silence;
        bad[(size_t) at] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE (std::isnan (blockRms (bad.data(), 100))) << at;
        // Replaces the NaN at the same index, so infinity is tested alone. The RMS may then be
        // infinite or NaN, but not finite.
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

        // The pass with -1 must come first: b is filled once per length and keeps each NaN it is
        // given. By the last pass of length 16 it holds NaNs at 0, 8 and 15.
        for (const int bad : { -1, 0, length / 2, length - 1 })
        {
            if (bad >= 0)
                b[(size_t) bad] = std::numeric_limits<float>::quiet_NaN();

            BlockLevels first, second;
            measureBlockLevels (a.data(), b.data(), length, first, second);
            const auto aloneA = measureBlockLevels (a.data(), length), aloneB = measureBlockLevels (b.data(), length);

            // Exact equality holds only if both forms add the squares in the same order, and it
            // also shows that a NaN in b does not reach the levels of a.
            EXPECT_EQ (first.sumOfSquares, aloneA.sumOfSquares) << length;
            EXPECT_EQ (first.magnitude, aloneA.magnitude) << length;
            EXPECT_EQ (std::isnan (second.sumOfSquares), bad >= 0) << length;

            if (bad < 0)
            {
                EXPECT_EQ (second.sumOfSquares, aloneB.sumOfSquares) << length;
            }

            // Compared even when b holds NaNs. Equality would fail if either magnitude were NaN,
            // so the peak has to be an ordinary number taken past the bad samples.
            EXPECT_EQ (second.magnitude, aloneB.magnitude) << length << " " << bad;
        }
    }
}

// The one-pass crossfade of a slot gives the samples and the source's levels the two steps give, for
// every kind of gain pair, at every tail length and with a non-number in the source.
TEST (BlockLevels, CrossfadingAndMeasuringInOnePassMatchesTheTwoSteps)
{
    struct Gains
    {
        float dest, source;
    };

    for (const int length : { 1, 7, 8, 9, 17, 512, 4099 })
    {
        // The pairs cover equal gains, a destination gain of 0 or 1, a source gain of 1, and pairs
        // with neither, since each of these could be handled by a shortcut of its own.
        for (const auto gains : { Gains { 0.5f, 0.5f }, Gains { 1.0f, 0.25f }, Gains { 0.0f, 1.0f }, Gains { 0.3f, 1.0f },
                                  Gains { 0.0f, 0.7f }, Gains { 1.0f, 1.0f } })
        {
            for (const bool withNaN : { false, true })
            {
                std::vector<float> d0 ((size_t) length), d1 ((size_t) length), s0 ((size_t) length), s1 ((size_t) length);

                for (int i = 0; i < length; ++i)
                {
                    d0[(size_t) i] = (float) (0.7 * std::sin (0.11 * i));
                    d1[(size_t) i] = (float) (0.4 * std::cos (0.23 * i + 1.0));
                    s0[(size_t) i] = (float) (0.9 * std::sin (0.37 * i + 0.2));
                    s1[(size_t) i] = (float) (-0.6 * std::cos (1.91 * i) + 1.0e-3 * i);
                }

                if (withNaN)
                    s1[(size_t) (length / 2)] = std::numeric_limits<float>::quiet_NaN();

                // The crossfade changes its destination in place, so the two-step reference works
                // on copies and d0 and d1 stay unmixed for the one-pass call.
                auto e0 = d0, e1 = d1;
                crossfadeSamples (e0.data(), gains.dest, s0.data(), gains.source, length, length);
                crossfadeSamples (e1.data(), gains.dest, s1.data(), gains.source, length, length);
                BlockLevels expected[2];
                // The expected levels are those of the source as it stands, before its gain is
                // applied.
                measureBlockLevels (s0.data(), s1.data(), length, expected[0], expected[1]);

                BlockLevels levels[2];
                crossfadeAndMeasureBlockLevels (d0.data(), d1.data(), gains.dest, s0.data(), s1.data(), gains.source,
                                                length, levels[0], levels[1]);

                const auto label = juce::String (length) + " " + juce::String (gains.dest) + "/" + juce::String (gains.source);

                for (int i = 0; i < length; ++i)
                {
                    ASSERT_EQ (d0[(size_t) i], e0[(size_t) i]) << label << " at " << i;

                    // Where the reference is NaN the result must be NaN too, which an equality
                    // check could not confirm.
                    if (std::isnan (e1[(size_t) i]))
                        ASSERT_TRUE (std::isnan (d1[(size_t) i])) << label << " at " << i;
                    else
                        ASSERT_EQ (d1[(size_t) i], e1[(size_t) i]) << label << " at " << i;
                }

                EXPECT_EQ (levels[0].sumOfSquares, expected[0].sumOfSquares) << label;
                EXPECT_EQ (levels[0].magnitude, expected[0].magnitude) << label;
                EXPECT_EQ (std::isnan (levels[1].sumOfSquares), withNaN) << label;

                if (! withNaN)
                    EXPECT_EQ (levels[1].sumOfSquares, expected[1].sumOfSquares) << label;

                // Needs no guard for NaN: the magnitude must stay a number even when the sum does
                // not.
                EXPECT_EQ (levels[1].magnitude, expected[1].magnitude) << label;
            }
        }
    }
}
