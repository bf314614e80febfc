/*
 * Compares the clipping curves with worked values, then with the properties they must keep: odd
 * symmetry, bounds, continuity and NaN passing through. The cubic is tried on single samples and
 * on a buffer where only two channels may change, while the tanh drive must reach every channel.
 * The in-place tanh is measured against the library's double version, both in absolute and in
 * relative error.
 */
#include "dsp/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
float clip (float x)
{
    softClipCubic (&x, 1);
    return x;
}
} // namespace

TEST (SoftClip, CubicTable)
{
    // The outputs follow 1.5 x - 0.5 x^3 up to a magnitude of 1 and stay at the limit beyond: 0.5
    // gives 0.75 - 0.0625 = 0.6875.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },
        { 0.25f, 0.3671875f },
        { 0.5f, 0.6875f },
        { 0.666f, 0.851296f },
        { 0.9f, 0.9855f },
        { 1.0f, 1.0f },
        { 2.0f, 1.0f },
        { -0.5f, -0.6875f },
        { -2.0f, -1.0f },
        { 1.0e6f, 1.0f },
    };

    for (const auto& [in, out] : cases)
        EXPECT_NEAR (clip (in), out, 1.0e-6) << in;
}

TEST (SoftClip, CubicIsOddContinuousAndBounded)
{
    for (float x = 0.0f; x <= 3.0f; x += 0.001f)
    {
        ASSERT_EQ (clip (-x), -clip (x)) << x;
        ASSERT_LE (std::abs (clip (x)), 1.0f) << x;
        // The curve is steepest at zero, with slope 1.5, so a step of 0.001 moves the output by at
        // most 0.0015; the rest is for rounding.
        ASSERT_LT (std::abs (clip (x + 0.001f) - clip (x)), 0.0016f) << "step at " << x;
    }

    EXPECT_LT (clip (0.6661f) - clip (0.666f), 1.0e-4f);
    EXPECT_LT (std::abs (clip (1.0f - 1.0e-6f) - 1.0f), 1.0e-6f);
    // A clamp made of comparisons could turn a NaN into a limit and hide it.
    EXPECT_TRUE (std::isnan (clip (std::numeric_limits<float>::quiet_NaN())));
}

TEST (SoftClip, StereoClipsTheFirstTwoChannelsOnly)
{
    juce::AudioBuffer<float> buffer (3, 4);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 4);

    softClipStereo (buffer);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 0.6875f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), 0.6875f);
        EXPECT_EQ (buffer.getSample (2, i), 0.5f);
    }

    juce::AudioBuffer<float> mono (1, 2);
    mono.clear();
    // One channel only has to be accepted; nothing is asserted.
    softClipStereo (mono);
}

TEST (SoftClip, TanhDriveTable)
{
    struct Case
    {
        float drive, in, out;
    };
    // Full scale stays at full scale for either drive. The 0 dB row fits tanh (x) / tanh (1), and
    // the 12 dB rows fit tanh (4 x) / tanh (4): 0.76159 / 0.99933 = 0.76211. A gain of 3.98 would
    // give about 0.7601 and fail.
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f },
        { 0.0f, -1.0f, -1.0f },
        { 0.0f, 0.5f, 0.60678f },
        { 12.0f, 1.0f, 1.0f },
        { 12.0f, 0.25f, 0.76211f },
        { 12.0f, -0.25f, -0.76211f },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (3, 2);
        for (int ch = 0; ch < 3; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.in, 2);

        tanhDriveBuffer (buffer, c.drive);

        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 2; ++i)
                EXPECT_NEAR (buffer.getSample (ch, i), c.out, 1.0e-5) << c.drive << " dB, in " << c.in;
    }
}

// Odd lengths so the vectorised body and the tail both run; the saturation stages hear the difference
// from the library's tanh nowhere (a few parts in ten million).
TEST (SoftClip, TanhInPlaceFollowsTheLibraryAndKeepsNonNumbers)
{
    std::vector<float> x;

    for (double v = -12.0; v <= 12.0; v += 0.000731)
        x.push_back ((float) v);

    x.push_back (0.0f);
    // The absolute tolerance below would let this come out as zero; the relative error would then
    // be 1 and fail.
    x.push_back (1.0e-30f);

    for (const float gain : { 1.0f, 2.0f })
    {
        auto y = x;
        tanhInPlace (y.data(), (int) y.size(), gain);
        double worstRelative = 0.0;

        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto expected = std::tanh ((double) gain * x[i]);
            ASSERT_NEAR (y[i], expected, 2.0e-7 + 3.0e-7 * std::abs (expected)) << x[i];
            // A nonzero result must have the sign of its input.
            ASSERT_EQ (std::signbit (y[i]) && y[i] != 0.0f, x[i] < 0.0f && y[i] != 0.0f) << x[i];
            worstRelative = std::max (worstRelative, expected != 0.0 ? std::abs (y[i] - expected) / std::abs (expected) : 0.0);
        }

        EXPECT_LT (worstRelative, 4.0e-7) << gain;
    }

    // Infinities must settle at exactly 1 or -1, where a quotient of two infinite terms would give
    // NaN.
    float edges[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), 0.0f, 100.0f };
    tanhInPlace (edges, 5, 1.0f);
    EXPECT_TRUE (std::isnan (edges[0]));
    EXPECT_EQ (edges[1], 1.0f);
    EXPECT_EQ (edges[2], -1.0f);
    EXPECT_EQ (edges[3], 0.0f);
    EXPECT_EQ (edges[4], 1.0f);
}
