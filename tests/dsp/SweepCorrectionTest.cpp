#include "dsp/SweepCorrection.h"
#include "dsp/SweptDelay.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// An LFO edge moves a swept delay's read position at once; the delayed signal then jumps one sample
// after the LFO's own edge (each output sample reads the position the modulation gave the sample before).
// The correction must be sized by that jump and start on the first sample after it.
namespace
{
constexpr int n = 64;
constexpr float slope = 0.001f, shift = 10.0f; // a ramp input; the edge shortens the delay by 10 samples

struct SweepRig
{
    SweepRig()
    {
        delay.prepare (4096, n);
        correction.setRateFactor (0.1f); // a residual longer than a block, so the correction stays queued

        for (int b = 0; b < 8; ++b)
            nextBlock (1.0e9f);
    }

    // One block whose modulation moves from 0 to 1 at the LFO's edge time (samples from the block start).
    juce::AudioBuffer<float>& nextBlock (float edge)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, slope * (float) (written + i));

        for (int i = 0; i < n; ++i)
            modulation.setSample (0, i, (float) i >= edge ? 1.0f : 0.0f);

        written += n;
        delay.write (block, 100.0);
        delay.read (modulation, shift, 50.0, n);
        return delay.getWet();
    }

    SweptDelay delay;
    juce::AudioBuffer<float> block { 2, n }, modulation { 1, n };
    juce::int64 written = 0;
    BlepCorrector lfo;
    SweepCorrection correction;
};
} // namespace

TEST (SweepCorrection, MeasuresTheJumpOfTheDelayedSignalWhereItFallsAndSmoothsIt)
{
    for (const float edge : { 19.5f, 19.0f, 19.9f, 0.5f, 60.5f })
    {
        SweepRig rig;
        auto& wet = rig.nextBlock (edge);
        const auto jumpAt = (int) std::ceil (edge) + 1; // the first delayed sample after the jump
        const auto before = wet.getSample (0, jumpAt - 1), after = wet.getSample (0, jumpAt);
        ASSERT_NEAR (after - before, shift * slope + slope, 1.0e-5f) << edge; // the jump and one step of the ramp

        rig.lfo.addCorrection ({ -edge, 0.0f, -2.0f, 0.0f });
        rig.correction.apply (rig.lfo, wet, n);

        // kept and sized by the delayed signal's jump (before minus after) at the LFO's time plus one, which
        // the block just finished has moved on by n
        ASSERT_EQ (rig.correction.correctors[0].getNumCorrections(), 1) << edge;
        const auto e = rig.correction.correctors[0].getCorrections()[0];
        EXPECT_NEAR (e.stepAmount, -shift * slope, 1.0e-4f) << edge;
        EXPECT_FLOAT_EQ (e.position, (float) n - edge - 1.0f) << edge;

        // nothing before the jump moves; the first sample after it is pulled most of the way back
        EXPECT_EQ (wet.getSample (0, jumpAt - 1), before) << edge;
        EXPECT_LT (std::abs (before + slope - wet.getSample (0, jumpAt)), 0.5f * shift * slope) << edge;
    }
}

TEST (SweepCorrection, AJumpAcrossTwoBlocksIsMeasuredByTheSecond)
{
    SweepRig rig;
    const auto edge = 62.5f; // the delayed signal jumps between this block's last sample and the next one's first
    auto first = rig.nextBlock (edge);
    rig.lfo.addCorrection ({ -edge, 0.0f, -2.0f, 0.0f });
    rig.correction.apply (rig.lfo, rig.delay.getWet(), n);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ (rig.delay.getWet().getSample (0, i), first.getSample (0, i)) << i; // nothing applied yet

    auto& second = rig.nextBlock (-1.0f);
    const auto last = first.getSample (0, n - 1);
    ASSERT_NEAR (second.getSample (0, 0) - last, shift * slope + slope, 1.0e-5f);

    rig.correction.apply (rig.lfo, second, n);
    ASSERT_EQ (rig.correction.correctors[0].getNumCorrections(), 1);
    EXPECT_NEAR (rig.correction.correctors[0].getCorrections()[0].stepAmount, -shift * slope, 1.0e-4f);
    EXPECT_LT (std::abs (last + slope - second.getSample (0, 0)), 0.5f * shift * slope);
}

// A square sweep of a swept 3 kHz sine: every edge makes the delayed sine jump, and a hard jump folds
// energy all over the band. The corrections must take most of it away, not add to it (a correction one
// sample off would).
TEST (SweepCorrection, TakesTheAliasingOutOfASquareSweptSine)
{
    constexpr double rate = 44100.0, hz = 3000.0, edgeSpacing = 150.37;
    constexpr int order = 14, warmUp = 8 * n;

    auto run = [&] (bool corrected) {
        SweptDelay delay;
        delay.prepare (4096, n);
        BlepCorrector lfo;
        SweepCorrection correction;
        juce::AudioBuffer<float> block (2, n), modulation (1, n);
        std::vector<float> out;

        for (juce::int64 start = 0; (int) out.size() < (1 << order); start += n)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto t = (double) (start + i);
                const auto x = (float) std::sin (juce::MathConstants<double>::twoPi * hz * t / rate);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
                modulation.setSample (0, i, ((juce::int64) std::floor (t / edgeSpacing)) % 2 == 0 ? 0.0f : 1.0f);
            }

            delay.write (block, 100.0);
            delay.read (modulation, shift, 50.0, n);
            auto& wet = delay.getWet();

            // the edge the LFO would have queued, in samples from this block's start
            const auto k = std::ceil ((double) start / edgeSpacing);
            if (const auto edge = k * edgeSpacing - (double) start; edge < n)
                lfo.addCorrection ({ (float) -edge, 0.0f, ((juce::int64) k % 2 == 1) ? -2.0f : 2.0f, 0.0f });

            if (corrected)
                correction.apply (lfo, wet, n);
            else
                lfo.clearCorrections();

            if (start >= warmUp)
                out.insert (out.end(), wet.getReadPointer (0), wet.getReadPointer (0) + n);
        }

        // the energy well away from the tone
        const auto spectrum = rivetta::test::spectrumOf (out.data(), order, rate);
        double energy = 0.0;
        for (size_t b = 0; b < spectrum.magnitude.size(); ++b)
            if (spectrum.hzOf (b) > 12000.0)
                energy += spectrum.magnitude[b] * spectrum.magnitude[b];
        return 10.0 * std::log10 (energy);
    };

    const auto plain = run (false), corrected = run (true);
    EXPECT_LT (corrected, plain - 10.0) << "above 12 kHz: " << plain << " dB plain, " << corrected << " dB corrected";
}
