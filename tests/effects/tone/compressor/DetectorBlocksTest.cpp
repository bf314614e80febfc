#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/compressor/DetectorBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The detector's gains and release coefficients run 1, 4, 8 or 16 values at a time, as the processor
// allows: every width must give the same bits, wherever a value falls in the block.
namespace
{
// Levels from -250 dB to +30 dB in uneven steps, with silence, the smallest numbers, infinity and NaN
// among them; an odd count, so the last values fall past the last whole group.
std::vector<float> envelopeSweep()
{
    std::vector<float> values;

    for (double db = -250.0; db <= 30.0; db += 0.173)
        values.push_back ((float) std::pow (10.0, db / 20.0));

    for (float special : { 0.0f, std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0f })
        values.insert (values.begin() + (long) (values.size() / 3), special);

    if (values.size() % 2 == 0)
        values.push_back (0.5f);

    return values;
}

testing::AssertionResult sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return testing::AssertionFailure() << a[i] << " and " << b[i] << " at " << i;
    return testing::AssertionSuccess();
}
} // namespace

TEST (DetectorBlocks, GainsAreTheSameAtEveryWidth)
{
    const auto envelopes = envelopeSweep();
    const auto n = (int) envelopes.size();

    struct Setting
    {
        int mode;
        float threshold, ratio, knee;
    };

    for (const auto& s : { Setting { 0, -15.0f, 0.6f, 0.7f }, Setting { 1, -15.0f, 0.5f, 0.5f }, Setting { 2, -30.0f, 1.0f, 0.0f },
                           Setting { 3, -6.0f, 0.3f, 0.2f }, Setting { 0, -48.0f, 1.0f, 1.0f } })
    {
        const GainCurve curve (s.mode, s.threshold, s.ratio, s.knee);
        const auto edge = (float) std::pow (10.0, (curve.actsBelow ? s.threshold + 5.0 : s.threshold - 5.0) / 20.0);

        std::vector<float> single ((size_t) n);
        DetectorBlocks::gainsOfEnvelopes (curve, envelopes.data(), single.data(), n, edge, 1);

        // the curve's own change, through the gains, to a few hundredths of a dB
        for (int i = 0; i < n; i += 97)
        {
            const auto e = envelopes[(size_t) i], gain = single[(size_t) i];

            if (e > 1.0e-9f && e < 30.0f && gain != 1.0f && gain != 0.0f)
            {
                EXPECT_NEAR (-20.0 * std::log10 (gain), CompressorProcessor::gainChangeDb (e, s.mode, s.threshold, s.ratio, s.knee), 0.01)
                    << s.mode << " at " << i;
            }
        }

        for (int lanes : { 4, 8, 16, 0 })
        {
            for (int offset : { 0, 1, 3 })
            {
                std::vector<float> out ((size_t) n, -1.0f), expected (single.begin() + offset, single.end());
                out.resize ((size_t) (n - offset));
                DetectorBlocks::gainsOfEnvelopes (curve, envelopes.data() + offset, out.data(), n - offset, edge, lanes);
                EXPECT_TRUE (sameBits (out, expected)) << "mode " << s.mode << ", " << lanes << " lanes, offset " << offset;
            }
        }
    }
}

TEST (DetectorBlocks, ReleaseCoefficientsAreTheSameAtEveryWidth)
{
    std::vector<float> rms, peaks;

    // rms at or below the peak as a window gives them, and past it where a peak has just decayed
    for (int i = 0; i < 1203; ++i)
    {
        const auto level = (float) std::pow (10.0, (-120.0 + 0.11 * i) / 20.0);
        rms.push_back (level);
        peaks.push_back (level * (i % 7 == 0 ? 0.5f : 1.0f + 0.01f * (float) (i % 150)));
    }

    peaks[600] = 0.0f;

    const auto n = (int) rms.size();
    const auto exponent = (float) (-50.0 / 48000.0 * 1.4426950408889634);
    std::vector<float> single ((size_t) n);
    DetectorBlocks::releaseCoefficients (rms.data(), peaks.data(), single.data(), n, exponent, 1);

    // 20 peak / rms ms of release at 48 kHz, 0.005..5000 ms
    for (int i = 0; i < n; i += 101)
    {
        const auto ms = juce::jlimit (0.005, 5000.0, 20.0 * (double) peaks[(size_t) i] / (double) rms[(size_t) i]);
        EXPECT_NEAR (single[(size_t) i], std::exp (-1000.0 / (ms * 48000.0)), 1.0e-5) << i;
    }

    for (int lanes : { 4, 8, 16, 0 })
    {
        std::vector<float> out ((size_t) n);
        DetectorBlocks::releaseCoefficients (rms.data(), peaks.data(), out.data(), n, exponent, lanes);
        EXPECT_TRUE (sameBits (out, single)) << lanes << " lanes";
    }
}
