/*
 * Checks a waveshaper that adds one chosen harmonic, of order 2 to 5, by a Chebyshev-like
 * polynomial evaluated on an oversampled block. In these tests the order is set first, then
 * prepare gets the block length, then blocks are processed in place. Known inputs, a cosine, a
 * constant and silence, are compared with what the polynomial gives on paper. A parameterised
 * suite then repeats the harmonic measurement over orders, rates and block lengths, also after a
 * block with non-finite samples.
 */
#include "effects/tone/overdrive/HarmonicShaper.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace rivetta::test;

namespace
{
// Runs `length` samples of the signal through the shaper in blocks; answers channel 0 of the output.
template <typename Signal>
std::vector<float> runShaper (HarmonicShaper& shaper, int length, int block, Signal signal)
{
    // The result is rounded up to whole blocks, so it can be longer than `length`: 44100 samples
    // in blocks of 512 give 87 blocks, 44544 samples.
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);

    for (int start = 0; start < length; start += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, signal (start + i));

        shaper.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    return out;
}

// What a cosine of amplitude 1 must turn into. For order 4 the polynomial is 8x^4 - 8x^2, which
// equals cos 4t - 1: a harmonic of amplitude 1, no fundamental and a mean of -1.
struct OrderCase
{
    int order;
    double harmonicAmplitude;
    double fundamentalAmplitude; // signed: negative when the fundamental comes out inverted
    double mean;
};

// T_k without its lowest-order term: cos kt plus 1, 3 cos t, -1 or -5 cos t.
const OrderCase orderCases[] = {
    { 2, 1.0, 0.0, 1.0 },
    { 3, 1.0, 3.0, 0.0 },
    { 4, 1.0, 0.0, -1.0 },
    { 5, 1.0, -5.0, 0.0 },
};
} // namespace

TEST (HarmonicShaperTest, AFullScaleSineGainsItsHarmonicAndTheLowerTermAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& expected : orderCases)
        {
            SCOPED_TRACE (testing::Message() << "order " << expected.order << " at " << rate);

            HarmonicShaper shaper;
            shaper.setOrder (expected.order);
            shaper.prepare (512);

            // Half a second holds 500 whole cycles of 1 kHz and whole cycles of its harmonics too,
            // so the sinusoids cancel in the mean taken below and the constant part remains.
            const int settle = (int) (0.1 * rate), measure = (int) (0.5 * rate);
            const auto w = juce::MathConstants<double>::twoPi * 1000.0 / rate;
            const auto out = runShaper (shaper, settle + measure, 512, [w] (int i) { return (float) std::cos (w * i); });
            const auto* tail = out.data() + settle;

            EXPECT_NEAR (toDb (toneAmplitude (tail, measure, 1000.0 * expected.order, rate)), 0.0, 0.5);

            const auto fundamental = toneAmplitude (tail, measure, 1000.0, rate);
            // Even orders leave no fundamental to compare with in decibels, so for them it just
            // has to lie below -40 dB.
            if (expected.fundamentalAmplitude != 0.0)
            {
                EXPECT_NEAR (toDb (fundamental / std::abs (expected.fundamentalAmplitude)), 0.0, 0.5);

                // the sign of the term, from the correlation with the input
                double correlation = 0.0;
                // toneAmplitude gives a magnitude without a sign. The reference cosine continues
                // at settle + i, in phase with the input, so a positive sum means an upright
                // fundamental and a negative one an inverted one. This holds while the shaper's
                // delay stays under a quarter of a cycle.
                for (int i = 0; i < measure; ++i)
                    correlation += tail[i] * std::cos (w * (settle + i));
                EXPECT_EQ (correlation > 0.0, expected.fundamentalAmplitude > 0.0);
            }
            else
            {
                EXPECT_LT (toDb (fundamental), -40.0);
            }

            const auto mean = std::accumulate (tail, tail + measure, 0.0) / measure;
            EXPECT_NEAR (mean, expected.mean, 0.05);
        }
}

TEST (HarmonicShaperTest, WithoutAnOrderTheBlockIsUnchanged)
{
    // 0 stands for not calling setOrder at all; 1 and 6 lie just outside the orders tested
    // elsewhere and must also leave the shaper idle.
    for (const int order : { 0, 1, 6 })
    {
        HarmonicShaper shaper;
        if (order != 0)
            shaper.setOrder (order);
        shaper.prepare (64);

        juce::AudioBuffer<float> buffer (2, 64);
        // The second channel is offset by 0.2, so mixed-up channels would be noticed.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, 0.01f * (float) (i - 20 * c));
        juce::AudioBuffer<float> copy (buffer);

        shaper.process (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ (buffer.getSample (c, i), copy.getSample (c, i)) << order;
    }
}

TEST (HarmonicShaperTest, AConstantSettlesOnThePolynomialsValueAndSilenceStaysExactlySilent)
{
    // Constants go straight through the polynomial. With x = 0.5, order 2 gives 2 x 0.25 = 0.5,
    // and order 4 gives 8 x 0.0625 - 8 x 0.25 = -1.5.
    const std::pair<int, float> constants[] = { { 2, 0.5f }, { 4, -1.5f } };

    for (const auto& [order, settled] : constants)
    {
        HarmonicShaper shaper;
        shaper.setOrder (order);
        shaper.prepare (512);
        const auto out = runShaper (shaper, 4410, 441, [] (int) { return 0.5f; });
        EXPECT_NEAR (out.back(), settled, 1.0e-4f) << order;
    }

    for (int order = HarmonicShaper::minOrder; order <= HarmonicShaper::maxOrder; ++order)
    {
        HarmonicShaper shaper;
        shaper.setOrder (order);
        shaper.prepare (512);

        // a sine first, so the filter's tail has to end in exact zeros too
        runShaper (shaper, 2048, 512, [] (int i) { return 0.5f * (float) std::sin (0.1 * i); });
        const auto out = runShaper (shaper, 44100, 512, [] (int) { return 0.0f; });

        // Of the 44544 silent samples the last 4096 are checked, so the tail has over 40000
        // samples to die away. The comparison is with exact zero: a tiny remainder would fail.
        for (size_t i = out.size() - 4096; i < out.size(); ++i)
            ASSERT_EQ (out[i], 0.0f) << order;

        // Without earlier input there is no tail to wait for, so the output must be zero from the
        // first sample.
        HarmonicShaper fresh;
        fresh.setOrder (order);
        fresh.prepare (512);
        for (const auto v : runShaper (fresh, 1024, 512, [] (int) { return 0.0f; }))
            ASSERT_EQ (v, 0.0f) << order;
    }
}

TEST (HarmonicShaperTest, TheOversampledBlockFollowsTheBlockLength)
{
    HarmonicShaper shaper;
    shaper.setOrder (3);
    shaper.prepare (512);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    shaper.process (block);
    // Six times the block: 6 x 512 = 3072 and, below, 6 x 256 = 1536. The length follows the block
    // actually processed, not the one given to prepare.
    EXPECT_EQ (shaper.getOversampledLength(), 3072);

    block.setSize (2, 256, false, false, true);
    shaper.process (block);
    EXPECT_EQ (shaper.getOversampledLength(), 1536);
}

namespace
{
struct RobustnessCase
{
    int order;
    double rate;
    int block;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RobustnessCase; it makes failure messages readable.
void PrintTo (const RobustnessCase& c, std::ostream* os)
{
    *os << "order " << c.order << " at " << c.rate << " Hz, blocks of " << c.block;
}

// Two orders, three rates and three block lengths give 18 cases, with a single sample and an odd
// length among the blocks.
std::vector<RobustnessCase> robustnessCases()
{
    std::vector<RobustnessCase> cases;
    for (const int order : { 2, 5 })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int block : { 1, 17, 4096 })
                cases.push_back ({ order, rate, block });
    return cases;
}

class HarmonicShaperRobustnessTest : public testing::TestWithParam<RobustnessCase>
{
protected:
    // The level in dB of the harmonic over the last 0.5 s of 1.5 s of a 900 Hz sine at amplitude 0.5, in
    // blocks; with `poisoned` a block holding a NaN and an infinity goes first. Every block after it is finite.
    double harmonicLevel (int block, bool poisoned)
    {
        // The block length of the case is left unused because the caller passes its own, which
        // lets one case be measured at two lengths. A new shaper per call keeps the runs
        // independent.
        const auto [order, rate, unused] = GetParam();
        HarmonicShaper shaper;
        shaper.setOrder (order);
        shaper.prepare (block);

        juce::AudioBuffer<float> buffer (2, block);
        const auto w = juce::MathConstants<double>::twoPi * 900.0 / rate;
        const auto fill = [&] (juce::int64 start) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (w * (double) (start + i)));
        };

        if (poisoned)
        {
            // The NaN goes into the first sample of one channel and the infinity into the last of
            // the other, so both channels are hit. The output of this block is not examined; the
            // sine then starts again from 0.
            fill (0);
            buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, block - 1, std::numeric_limits<float>::infinity());
            shaper.process (buffer);
        }

        std::vector<float> out;
        bool finite = true;
        for (juce::int64 t = 0; t < (juce::int64) (1.5 * rate); t += block)
        {
            fill (t);
            shaper.process (buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    finite = finite && std::isfinite (buffer.getSample (c, i));
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }

        EXPECT_TRUE (finite);
        // Channel 0 alone is measured, from 1 s on, while finiteness was checked on both channels.
        // At 900 Hz the half second holds 450 whole cycles.
        return toDb (toneAmplitude (out.data() + (int) rate, (int) (0.5 * rate), 900.0 * order, rate));
    }
};

std::string robustnessName (const testing::TestParamInfo<RobustnessCase>& info)
{
    // GoogleTest accepts only letters, digits and underscores in these names. The cast to int
    // avoids the decimal point of a printed double, giving for example order2_44100_17.
    return "order" + std::to_string (info.param.order) + "_" + std::to_string ((int) info.param.rate) + "_" + std::to_string (info.param.block);
}
} // namespace

TEST_P (HarmonicShaperRobustnessTest, SilenceNonFiniteInputAndBlockSizeLeaveTheSoundIntact)
{
    const auto [order, rate, block] = GetParam();

    HarmonicShaper shaper;
    shaper.setOrder (order);
    shaper.prepare (block);
    juce::AudioBuffer<float> buffer (2, block);
    bool silent = true;
    for (juce::int64 t = 0; t < (juce::int64) (0.1 * rate); t += block)
    {
        buffer.clear();
        shaper.process (buffer);
        // A default Range runs from 0 to 0, so the lowest and the highest sample must both be
        // exactly zero.
        for (int c = 0; c < 2; ++c)
            silent = silent && buffer.findMinMax (c, 0, block) == juce::Range<float>();
    }
    EXPECT_TRUE (silent);

    const auto clean = harmonicLevel (block, false);
    // Only the top power of the polynomial reaches the k-th harmonic, hence 0.5^k: 0.25 or about
    // -12 dB for order 2, 0.03125 or about -30 dB for order 5.
    EXPECT_NEAR (clean, toDb (std::pow (0.5, order)), 0.5) << "the harmonic of a sine at amplitude a is a^k";
    // The same level after the non-finite block shows that nothing of it stays in the filter
    // state; the line below shows that the block length does not change the level either.
    EXPECT_NEAR (harmonicLevel (block, true), clean, 0.5);
    EXPECT_NEAR (harmonicLevel (512, false), clean, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Orders, HarmonicShaperRobustnessTest, testing::ValuesIn (robustnessCases()), robustnessName);
