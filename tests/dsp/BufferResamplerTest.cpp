/*
 * Checks the reading of audio at other speeds in its several forms: a linear buffer with one rate
 * per output sample, a ring with rates and starts per channel, and a whole buffer fitted into
 * another length. Interpolated values are compared with a direct calculation from the two
 * neighbouring samples, while filtered results are judged by frequency, level or RMS. The
 * anti-alias filter is switched off wherever exact neighbours matter, because it would alter the
 * values. Filter and read state carries over between calls, so several tests look at what a later
 * stretch sounds like after a bad sample or a skipped read.
 */
#include "dsp/BufferResampler.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace rivetta::test;

namespace
{
constexpr double rate = 44100.0;

// Fills every channel with the same sine, starting at phase zero, so one expected value serves
// both channels.
juce::AudioBuffer<float> sineBuffer (int length, double hz, float amplitude = 1.0f, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return b;
}

// Distinct, non-linear values so an interpolation against the wrong neighbours shows.
juce::AudioBuffer<float> distinctBuffer (int length)
{
    juce::AudioBuffer<float> b (2, length);
    // Squares modulo 97 jump about: index 10 gives 100 % 97 = 3 and index 11 gives 24. The second
    // channel lies 0.01 higher, so mixed-up channels show as well.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) ((i * i) % 97) / 97.0f - 0.5f + 0.01f * (float) c);
    return b;
}

// The readers take one rate for each output sample, so a steady speed is an array of equal
// entries.
juce::Array<float> constantRates (int count, float r)
{
    juce::Array<float> rates;
    rates.insertMultiple (0, r, count);
    return rates;
}
} // namespace

TEST (BufferResamplerAtRate, ForwardAndBackwardReadsInterpolateTheRightNeighbours)
{
    const auto source = distinctBuffer (128);

    struct Case
    {
        float start, rate;
    };
    // All 64 reads stay inside the 128 samples: from 3.25 forward the last is at 66.25, and from
    // 100.75 backward it is at 37.75.
    for (const auto c : { Case { 3.25f, 1.0f }, Case { 100.75f, -1.0f }, Case { 10.0f, 1.0f }, Case { 70.5f, -1.0f } })
    {
        BufferResampler resampler;
        resampler.antiAlias = false;
        juce::AudioBuffer<float> out (2, 64);
        out.clear();

        const auto end = resampler.resampleAtRate (source, out, constantRates (64, c.rate), c.start);
        // The returned position is one step past the last read, ready for the next call: 3.25 + 64
        // = 67.25.
        EXPECT_FLOAT_EQ (end, c.start + 64.0f * c.rate);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 64; ++k)
            {
                const double p = c.start + k * c.rate;
                // At a whole position floor and ceil agree and the fraction is 0, giving the
                // sample itself. At 100.75 the value lies three quarters of the way from sample
                // 100 to 101, whichever way the read runs.
                const int lo = (int) std::floor (p), hi = (int) std::ceil (p);
                const auto frac = (float) (p - lo);
                const float expected = source.getSample (ch, lo) + (source.getSample (ch, hi) - source.getSample (ch, lo)) * frac;
                ASSERT_NEAR (out.getSample (ch, k), expected, 1.0e-6f) << "start " << c.start << " k " << k;
            }
    }
}

TEST (BufferResamplerAtRate, AddsIntoTheDestinationAndReadsFastSpeedsWithoutSkippingSamples)
{
    const auto source = distinctBuffer (256);
    BufferResampler resampler;
    resampler.antiAlias = false;
    resampler.setSampleRate (44100);

    juce::AudioBuffer<float> out (2, 32);
    out.clear();
    // Only channel 0 starts at 1, so it shows that the read adds, while channel 1 shows the bare
    // result.
    for (int i = 0; i < 32; ++i)
        out.setSample (0, i, 1.0f);

    // Twice real time: each output is the source at p, whole and half positions alike.
    const auto end = resampler.resampleAtRate (source, out, constantRates (32, 1.5f), 0.0f);
    // 32 steps of 1.5 end at 48; the last sample was read at 46.5.
    EXPECT_FLOAT_EQ (end, 48.0f);
    for (int k = 0; k < 32; ++k)
    {
        // Positions run 0, 1.5, 3, 4.5 and so on, so every second output falls halfway between two
        // source samples.
        const double p = 1.5 * k;
        const int lo = (int) std::floor (p), hi = (int) std::ceil (p);
        const float expected = source.getSample (1, lo) + (source.getSample (1, hi) - source.getSample (1, lo)) * (float) (p - lo);
        ASSERT_NEAR (out.getSample (1, k), expected, 1.0e-6f) << k;
        ASSERT_NEAR (out.getSample (0, k), 1.0f + source.getSample (0, lo) + (source.getSample (0, hi) - source.getSample (0, lo)) * (float) (p - lo), 1.0e-6f);
    }
}

TEST (BufferResamplerAtRate, OutOfRangeReadsAndHugeValuesStayFinite)
{
    juce::AudioBuffer<float> source (2, 16);
    source.clear();
    // A single sample far above full scale in an otherwise silent source.
    source.setSample (0, 4, 1000.0f);

    BufferResampler resampler;
    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    resampler.setSampleRate (44100);
    // Starting at 8 and stepping back, the ninth output is read at 0 and the other 55 positions
    // are negative.
    resampler.resampleAtRate (source, out, constantRates (64, -1.0f), 8.0f); // runs past index 0
    // Steps of 3 reach 15 at the sixth output, and everything after lies beyond the 16 samples.
    resampler.resampleAtRate (source, out, constantRates (64, 3.0f), 0.0f);  // runs past the end
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
            // Both reads add into the same buffer, so the limit of 100 holds for their sum,
            // although the source contains 1000.
            ASSERT_LE (std::abs (out.getSample (ch, i)), 100.0f);
        }
}

TEST (BufferResamplerVariableRate, RingReadsFollowTheirRules)
{
    const auto ring = distinctBuffer (100);
    BufferResampler resampler;

    // Reads n samples into a block of 8 whose first channel is preset to 42. A value of 42
    // afterwards therefore means that the sample was not written, and any other value that it was
    // replaced rather than added to.
    auto read = [&] (double start, float r, int n) {
        juce::AudioBuffer<float> out (2, 8);
        out.clear();
        for (int i = 0; i < 8; ++i)
            out.setSample (0, i, 42.0f);
        // Each channel has its own rates and its own start; here both are given the same.
        juce::Array<float> rates[2] = { constantRates (8, r), constantRates (8, r) };
        const double starts[2] = { start, start };
        resampler.readVariableRate (ring, out, rates, starts, n);
        return out;
    };

    // A start of exactly L reads from 0.
    auto out = read (100.0, 1.0f, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (out.getSample (0, i), ring.getSample (0, i));
    EXPECT_FLOAT_EQ (out.getSample (0, 4), 42.0f); // beyond the count: untouched

    // Positive rate: forward weighting between n and n + 1.
    out = read (5.25, 1.0f, 1);
    EXPECT_NEAR (out.getSample (1, 0), 0.75f * ring.getSample (1, 5) + 0.25f * ring.getSample (1, 6), 1.0e-6f);

    // Rate 0 uses the backward weighting: o = 1 - frac, neighbour n - 1.
    out = read (5.25, 0.0f, 1);
    // The fraction at 5.25 is 0.25, so o is 0.75: sample 5 counts a quarter and sample 4 three
    // quarters. Sample 6, used when moving forward, plays no part.
    EXPECT_NEAR (out.getSample (0, 0), 0.25f * ring.getSample (0, 5) + 0.75f * ring.getSample (0, 4), 1.0e-6f);

    // The neighbour wraps around the ring.
    out = read (99.5, 1.0f, 1);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f * ring.getSample (0, 99) + 0.5f * ring.getSample (0, 0), 1.0e-6f);
    out = read (-0.5, -1.0f, 1);
    // -0.5 wraps to 99.5 in the ring of 100, and a backward read then pairs sample 99 with 98, not
    // with 0.
    EXPECT_NEAR (out.getSample (0, 0), 0.5f * ring.getSample (0, 99) + 0.5f * ring.getSample (0, 98), 1.0e-6f);

    // More than a ring length outside: nothing is read and the rest stays as it was.
    out = read (201.0, 1.0f, 8);
    // With a ring of 100, 201 is above twice the length and -150 is below minus the length, so
    // both reads stop before their first sample.
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 42.0f);
    out = read (-150.0, 1.0f, 8);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 42.0f);
    out = read (10.0, 250.0f, 8); // the second position lies beyond 2L
    // The first position, 10, is valid and is written. The next would be 260, above 200, so the
    // read ends there and keeps what it has already produced.
    EXPECT_FLOAT_EQ (out.getSample (0, 0), ring.getSample (0, 10));
    EXPECT_FLOAT_EQ (out.getSample (0, 1), 42.0f);
}

TEST (BufferResamplerInto, HalvingTheLengthDoublesTheFrequency)
{
    auto source = sineBuffer (44100, 1000.0);
    juce::AudioBuffer<float> out (2, 22050);
    BufferResampler resampler;
    resampler.setSampleRate (44100);
    // The whole source is fitted into the destination: 44100 samples into 22050 means a step of 2,
    // which turns 1000 Hz into 2000 Hz.
    resampler.resampleInto (source, out);

    // Measured from sample 1000 on, so the start of the output does not count.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (zeroCrossingFrequency (out.getReadPointer (ch, 1000), 20000, rate), 2000.0, 10.0);
}

TEST (BufferResamplerInto, EqualLengthsKeepTheLevelAndStayFinite)
{
    for (const int sampleRate : { 0, 44100 }) // 0: nothing designed yet
    {
        auto source = sineBuffer (44100, 1000.0, 0.5f);
        juce::AudioBuffer<float> out (2, 44100);
        BufferResampler resampler;
        resampler.setSampleRate (sampleRate);
        resampler.resampleInto (source, out);

        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i)) && std::isfinite (out.getSample (1, i)));
        // Skips the first 4410 samples, then measures 22050, which hold exactly 500 periods of
        // 1000 Hz.
        const auto level = toneAmplitude (out.getReadPointer (0, 4410), 22050, 1000.0, rate);
        EXPECT_NEAR (toDb (level / 0.5), 0.0, 0.1) << sampleRate;
    }
}

TEST (BufferResamplerInto, AntiAliasLowersHighContentReadFaster)
{
    auto levelWith = [] (bool antiAlias) {
        // Read twice as fast, 15000 Hz becomes 30000 Hz. That is above half the sample rate, 22050
        // Hz, so without a filter it folds back to 14100 Hz at full strength.
        auto source = sineBuffer (44100, 15000.0);
        juce::AudioBuffer<float> out (2, 22050);
        BufferResampler resampler;
        resampler.setSampleRate (44100);
        resampler.antiAlias = antiAlias;
        resampler.resampleInto (source, out);
        double sum = 0.0;
        // Sums the 18000 samples from 2000 to 19999, leaving out both ends of the output; the
        // division below uses the same count.
        for (int i = 2000; i < 20000; ++i)
            sum += (double) out.getSample (0, i) * out.getSample (0, i);
        return std::sqrt (sum / 18000.0);
    };

    // RMS is used because the folded tone is no longer at the source frequency. Switching the
    // filter on must lower it by at least 5 dB.
    EXPECT_GE (toDb (levelWith (false)) - toDb (levelWith (true)), 5.0);
}

TEST (BufferResamplerOutputFilter, OffChangesNothingOnShapesTheSpectrum)
{
    BufferResampler resampler;
    resampler.setSampleRate (44100);

    auto untouched = sineBuffer (1024, 300.0);
    const auto copy = untouched;
    // The filter has not been enabled yet, so every sample must come back exactly as it was.
    resampler.applyOutputFilter (untouched);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (untouched.getSample (0, i), copy.getSample (0, i));

    resampler.outputFilterEnabled = true;
    struct Case
    {
        double hz, db;
    };
    // Lows are cut, the middle is left alone and highs are raised: at an input amplitude of 0.1,
    // -8.9 dB leaves about 0.036 and 9 dB gives about 0.28.
    for (const auto c : { Case { 20.0, -8.9 }, Case { 500.0, 0.0 }, Case { 15000.0, 9.0 } })
    {
        // Without a reset the state left by the previous tone would run into the next one.
        resampler.reset();
        auto b = sineBuffer (3 * 44100, c.hz, 0.1f);
        resampler.applyOutputFilter (b);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Skips two seconds for the filter to settle and measures the third, which holds a
            // whole number of periods of each tone.
            const auto level = toneAmplitude (b.getReadPointer (ch, 2 * 44100), 44100, c.hz, rate);
            EXPECT_NEAR (toDb (level / 0.1), c.db, 0.2) << c.hz << " Hz, channel " << ch;
        }
    }
}

TEST (BufferResamplerFilters, ANonFiniteSampleDoesNotSilenceWhatFollows)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BufferResampler resampler;
    resampler.setSampleRate (44100);

    // Read at twice the speed: every source sample runs through the anti-alias filter.
    auto source = sineBuffer (4096, 500.0);
    source.setSample (0, 100, nan);
    source.setSample (1, 100, std::numeric_limits<float>::infinity());
    juce::AudioBuffer<float> out (2, 1024);
    out.clear();
    // At a step of 2 the bad source sample 100 is due at output 50, so nearly all of the output
    // comes after it.
    resampler.resampleAtRate (source, out, constantRates (1024, 2.0f), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 1024; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        // Finite output alone could also be silence. The second half must carry the tone again,
        // which shows that the filter state recovered.
        EXPECT_GT (out.getMagnitude (ch, 512, 512), 0.5f);
    }

    resampler.outputFilterEnabled = true;
    auto shelved = sineBuffer (4096, 500.0);
    shelved.setSample (0, 10, nan);
    resampler.applyOutputFilter (shelved);
    EXPECT_GT (shelved.getMagnitude (0, 2048, 2048), 0.5f);
    // Starts just after the bad sample at 10; nothing is claimed about that sample itself.
    for (int i = 11; i < 4096; ++i)
        ASSERT_TRUE (std::isfinite (shelved.getSample (0, i)));
}

// At rate 1 a read interpolates each sample's two neighbours at one fraction (from a whole position it
// gives back the source), so a caller may compute them itself; the state it then sets is the one the
// read would have left, so what follows sounds the same.
TEST (BufferResamplerAtRate, ReadAtRateOneAndAReadSkippedInItsPlaceLeaveTheSameState)
{
    const auto source = sineBuffer (512, 997.0, 0.9f);
    constexpr int count = 256;

    for (const auto start : { 0.0f, 3.25f })
    {
        SCOPED_TRACE (start);
        // One resampler really reads, the other is only told where such a read would have ended.
        // Both must have the same settings up to that point.
        BufferResampler read, skipped;
        for (auto* r : { &read, &skipped })
        {
            r->setSampleRate (44100);
            r->antiAlias = false;
        }

        // The condition a caller has to check before replacing a read with its own interpolation.
        // It holds here with the anti-alias filter off and no earlier read at another rate.
        ASSERT_TRUE (read.readsUnitRateUnfiltered());
        juce::AudioBuffer<float> out (2, count);
        out.clear();
        read.resampleAtRate (source, out, constantRates (count, 1.0f), start);

        // Only a whole start gives back the source itself; at 3.25 each output is a blend of two
        // samples. The limit of -90 dB is about 0.00003.
        if (start == 0.0f)
        {
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < count; ++i)
                    worst = std::max (worst, std::abs (out.getSample (ch, i) - source.getSample (ch, i)));
            EXPECT_LT (worst, juce::Decibels::decibelsToGain (-90.0f));
        }

        // The state depends on the last sample read, not on the position after it. From 3.25 that
        // is 258.25, so the neighbours are 258 and 259 with fraction 0.25; from 0 both are 255 and
        // the fraction is 0.
        const auto lastPosition = start + (float) (count - 1);
        const auto from = (int) std::floor (lastPosition), to = (int) std::ceil (lastPosition);
        const float previous[] = { source.getSample (0, from), source.getSample (1, from) };
        const float current[] = { source.getSample (0, to), source.getSample (1, to) };
        skipped.skipUnitRateRead (previous, current, 2, lastPosition - (float) from);

        // Faster, filtered, from where the first read ended: both go on identically.
        juce::AudioBuffer<float> afterRead (2, 128), afterSkip (2, 128);
        afterRead.clear();
        afterSkip.clear();
        // The filter is switched on only now, so any difference in the history handed over would
        // also pass through it and show.
        for (auto* r : { &read, &skipped })
            r->antiAlias = true;
        // Continues one step after the last read, at 259.25 for the second start. 128 steps of 1.5
        // end before the 512 source samples run out.
        read.resampleAtRate (source, afterRead, constantRates (128, 1.5f), start + (float) count);
        skipped.resampleAtRate (source, afterSkip, constantRates (128, 1.5f), start + (float) count);

        // Exact equality, since even a small difference in state would be heard as a break at the
        // switch.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (afterSkip.getSample (ch, i), afterRead.getSample (ch, i)) << ch << " " << i;
    }

    // Just above rate 1 the read streams through its history and rounds: nothing stands in for it.
    BufferResampler nearlyOne;
    nearlyOne.setSampleRate (44100);
    nearlyOne.antiAlias = false;
    juce::AudioBuffer<float> out (2, 16);
    out.clear();
    nearlyOne.resampleAtRate (source, out, constantRates (16, 1.2f), 0.0f);
    // Carries on at 19.2, where 16 steps of 1.2 ended. The caller must then do a real read, even
    // with the anti-alias filter off.
    nearlyOne.resampleAtRate (source, out, constantRates (16, 1.003f), 19.2f);
    EXPECT_FALSE (nearlyOne.readsUnitRateUnfiltered());
}
