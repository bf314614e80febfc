/*
 * Drives WaveOscillator objects directly and compares their samples, phase and queued corrections
 * with values worked out by hand. Some tests only step the phase silently; others render audio,
 * several of them through setUp() and render(), and judge it sample by sample or through a
 * spectrum. The rate is fixed at 44.1 kHz, which turns chosen frequencies into round sample
 * counts, such as 100 samples per cycle at 441 Hz. Where audio is rendered, prepare() comes first
 * and phase, skew and pan are set after it. No oscillator is shared between tests, so each starts
 * from its own defaults.
 */
#include "dsp/WaveOscillator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Phase step in radians per sample: 441 Hz gives 2π / 100, about 0.0628, so one cycle takes 100
// samples.
float incrementFor (double hz) { return (float) (twoPi * hz / rate); }
} // namespace

TEST (WaveOscillatorSine, SilentAdvanceTracksTheSineOfThePhase)
{
    WaveOscillator osc;
    osc.setWaveType (WaveOscillator::sine);
    osc.prepare (rate);
    osc.phase = 0.0f;
    osc.setIncrement (incrementFor (1.0));

    // A quarter of a 1 Hz period lands on the peak.
    osc.advanceBlock (11025);
    EXPECT_NEAR (osc.getWaveValue (osc.applySkew (osc.phase)), 1.0f, 1.0e-3f);
    osc.advanceBlock (11025);
    // The phase is not reset between the checks, so they read the sine at π/2, π and 3π/2. The
    // tolerance is wider here because the sine is steepest at its zero crossing, where a phase
    // error shows in full, while at a peak it almost vanishes.
    EXPECT_NEAR (osc.getWaveValue (osc.applySkew (osc.phase)), 0.0f, 2.0e-3f);
    osc.advanceBlock (11025);
    EXPECT_NEAR (osc.getWaveValue (osc.applySkew (osc.phase)), -1.0f, 1.0e-3f);

    for (int k = 0; k < 100; ++k)
    {
        const float x = (float) k / 100.0f * twoPi;
        EXPECT_NEAR (sineFromTable (x), std::sin (x), 5.0e-4f) << x;
    }
}

TEST (WaveOscillatorSine, SkewBendsThePhaseByItsCosineAndWraps)
{
    WaveOscillator osc;
    EXPECT_FLOAT_EQ (osc.applySkew (1.0f), 1.0f);
    // A negative phase comes back into the range by gaining one whole turn, even with no skew set.
    EXPECT_FLOAT_EQ (osc.applySkew (-0.5f), twoPi - 0.5f);

    osc.skew = 1.0f;
    EXPECT_NEAR (osc.applySkew (0.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (osc.applySkew (juce::MathConstants<float>::pi), juce::MathConstants<float>::pi - 1.0f, 1.0e-5f);
    // 6 + cos 6 is about 6.960, past 2π, so the result wraps to about 0.677.
    EXPECT_NEAR (osc.applySkew (6.0f), std::fmod (6.0f + std::cos (6.0f), twoPi), 1.0e-5f);
}

TEST (WaveOscillatorSine, PhaseOffsetGlidesOverFiftyMilliseconds)
{
    WaveOscillator osc;
    osc.setWaveType (WaveOscillator::sine);
    osc.prepare (rate);
    osc.phase = 0.0f;
    // Almost no motion of its own: 6102 samples add about 6e-6 rad, far below the tolerances, so
    // whatever the phase gains comes from the offset's glide.
    osc.setIncrement (1.0e-9f);
    osc.phaseOffset.setTargetValue (1.0f);

    osc.advanceBlock (1102); // half the 2205-sample glide
    EXPECT_NEAR (osc.phase, 0.5f, 1.0e-3f);
    // 6102 samples in total run well past the end of the glide, so this also shows that the phase
    // stops at the target and does not keep moving.
    osc.advanceBlock (5000);
    EXPECT_NEAR (osc.phase, 1.0f, 1.0e-4f);
}

TEST (WaveOscillatorState, RoundTripsTheTenKeysAndFillsDefaults)
{
    WaveOscillator a;
    a.setWaveType (WaveOscillator::triangle);
    a.masterPitch = 2.0f;
    a.volume = 0.25f;
    a.pan = 0.3f;
    a.skew = -0.5f;
    a.overtoneDepth = 32.0f;
    // No sample is processed after this, so the glide has not moved yet. The value that must
    // survive the round trip is the target, not the current position.
    a.phaseOffset.setTargetValue (1.5f);
    a.stereo = true;
    a.setToneOffset (7.0f);

    juce::ValueTree tree ("WaveGenProcessor");
    a.saveState (tree);
    for (auto* key : { "waveType", "masterPitchOffset", "volume", "pan", "skew", "blepOvertoneDepth",
                       "phaseAngleTarget", "stereo", "hardSync", "toneOffset" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;

    WaveOscillator b;
    // Set against the value expected later, so that the true read back below can only come from
    // the tree.
    b.hardSync = false;
    b.loadState (tree);
    EXPECT_EQ (b.getWaveType(), WaveOscillator::triangle);
    EXPECT_FLOAT_EQ (b.masterPitch, 2.0f);
    EXPECT_FLOAT_EQ (b.volume, 0.25f);
    EXPECT_FLOAT_EQ (b.pan, 0.3f);
    EXPECT_FLOAT_EQ (b.skew, -0.5f);
    EXPECT_FLOAT_EQ (b.overtoneDepth, 32.0f);
    EXPECT_FLOAT_EQ (b.phaseOffset.getTargetValue(), 1.5f);
    EXPECT_TRUE (b.stereo);
    EXPECT_TRUE (b.hardSync);
    EXPECT_NEAR (b.getToneOffset(), 7.0f, 1.0e-4f);
    // The tone pitch is derived from two loaded values and has no key of its own: 2 * 2^(7/12) is
    // about 2.997. It fails if loading leaves the product stale.
    EXPECT_NEAR (b.tonePitch, 2.0f * std::pow (2.0f, 7.0f / 12.0f), 1.0e-5f);

    // An empty tree: the load defaults, and the current values where there is none.
    WaveOscillator c;
    c.volume = 0.5f;
    c.stereo = true;
    // The two values set above behave differently: volume has no load default and keeps its 0.5,
    // while stereo falls back to false.
    c.loadState (juce::ValueTree ("WaveGenProcessor"));
    EXPECT_EQ (c.getWaveType(), WaveOscillator::sine);
    EXPECT_FLOAT_EQ (c.masterPitch, 1.0f);
    EXPECT_FLOAT_EQ (c.overtoneDepth, 64.0f);
    EXPECT_FLOAT_EQ (c.volume, 0.5f);
    EXPECT_FALSE (c.stereo);
    EXPECT_FLOAT_EQ (c.tonePitch, 1.0f);
}

//==============================================================================
#include "support/SignalAnalysis.h"

namespace
{
using namespace rivetta::test;

struct Render
{
    std::vector<float> left, right;
};

// Renders seconds of the oscillator in blocks whose sizes cycle through the given list.
Render render (WaveOscillator& osc, double seconds, std::initializer_list<int> blockSizes = { 512 })
{
    const int total = (int) (seconds * rate);
    Render r;
    r.left.reserve ((size_t) total);
    r.right.reserve ((size_t) total);
    // The block holds 512 samples, so no entry of blockSizes may be larger, and none may be zero
    // or the loop would not advance.
    juce::AudioBuffer<float> block (2, 512);
    const std::vector<int> sizes (blockSizes);
    size_t next = 0;
    for (int done = 0; done < total;)
    {
        // The sizes repeat in order and the last block is cut to what remains: one second in
        // blocks of 512 is 86 full blocks and one of 68.
        const int n = juce::jmin (sizes[next++ % sizes.size()], total - done);
        // renderBlock() can return without touching the buffer, for example above half the sample
        // rate. Without the clear, the previous block would then be collected a second time.
        block.clear();
        osc.renderBlock (block, n);
        r.left.insert (r.left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        r.right.insert (r.right.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
        done += n;
    }
    return r;
}

// Leaves phase, skew, pan and tone offset as the oscillator has them, so a test that needs other
// values sets them after this call. The oscillator is prepared for blocks of at most 512 samples,
// the size render() uses.
void setUp (WaveOscillator& osc, int wave, int mode, double hz)
{
    osc.prepare (rate, 512);
    osc.setWaveType (wave);
    osc.correctionMode = mode;
    osc.overtoneDepth = 128.0f;
    osc.setIncrement (incrementFor (hz));
}

// Strongest component from 30 Hz to 10 kHz lying more than 15 Hz from every multiple of `harmonic`, in dB
// against the strongest component overall.
double worstInharmonicDb (const std::vector<float>& signal, double harmonic)
{
    // The transform takes 2^15 = 32768 samples after skipping 4410, so the signal needs at least
    // 37178 samples; one second is enough. Bins lie about 1.35 Hz apart, so the 15 Hz margin below
    // leaves some 11 bins on each side of a harmonic.
    const auto spectrum = spectrumOf (signal.data() + (int) (0.1 * rate), 15, rate); // 0.74 s after 0.1 s
    double strongest = 0.0, worst = 0.0;
    for (size_t bin = 0; bin < spectrum.magnitude.size(); ++bin)
    {
        const auto hz = spectrum.hzOf (bin);
        // Taken over all bins, including those outside the 30 Hz to 10 kHz window, so the
        // reference is the true peak of the spectrum. The signal must not be silent, since this
        // value becomes the divisor.
        strongest = std::max (strongest, spectrum.magnitude[bin]);
        const auto nearest = std::round (hz / harmonic) * harmonic;
        if (hz >= 30.0 && hz <= 10000.0 && std::abs (hz - nearest) > 15.0)
            worst = std::max (worst, spectrum.magnitude[bin]);
    }
    return toDb (worst / strongest);
}
} // namespace

TEST (WaveOscillatorBandLimit, StepCorrectionsKeepAliasesSixtyDecibelsDown)
{
    struct Case
    {
        int wave;
        double hz;
    };
    // At these frequencies the cycle is not a whole number of samples, so aliases land between the
    // harmonics. For the 1000 Hz square, the 43rd harmonic at 43 kHz folds to 1100 Hz with 1/43 of
    // the fundamental's level, about -33 dB, which is why the uncorrected wave must read above -40
    // dB.
    for (const auto c : { Case { WaveOscillator::square, 1000.0 }, Case { WaveOscillator::square, 3000.0 },
                          Case { WaveOscillator::fallingSaw, 1000.0 }, Case { WaveOscillator::fallingSaw, 3000.0 } })
    {
        WaveOscillator corrected;
        setUp (corrected, c.wave, WaveOscillator::applyOwnCorrections, c.hz);
        EXPECT_LT (worstInharmonicDb (render (corrected, 1.0).left, c.hz), -60.0) << c.wave << " at " << c.hz;

        // The same measure sees the aliasing of the uncorrected wave.
        WaveOscillator naive;
        setUp (naive, c.wave, WaveOscillator::noCorrections, c.hz);
        EXPECT_GT (worstInharmonicDb (render (naive, 1.0).left, c.hz), -40.0) << c.wave << " at " << c.hz;
    }
}

TEST (WaveOscillatorBandLimit, TriangleCornerCorrectionsLowerItsAliasing)
{
    for (const double hz : { 1000.0, 3000.0 })
        for (const float skew : { 0.0f, 0.5f })
        {
            WaveOscillator corrected, naive;
            setUp (corrected, WaveOscillator::triangle, WaveOscillator::applyOwnCorrections, hz);
            setUp (naive, WaveOscillator::triangle, WaveOscillator::noCorrections, hz);
            corrected.skew = naive.skew = skew;
            const auto withCorrections = worstInharmonicDb (render (corrected, 1.0).left, hz);
            const auto without = worstInharmonicDb (render (naive, 1.0).left, hz);
            // A triangle's harmonics fall with the square of their number, so its raw aliasing is
            // already low: unskewed at 1000 Hz, the 43rd is near -65 dB. The test therefore asks
            // for a gain of 6 dB, half the amplitude, over the uncorrected wave instead of a fixed
            // level.
            EXPECT_LT (withCorrections, without - 6.0) << hz << " Hz, skew " << skew;
        }
}

TEST (WaveOscillatorBandLimit, OutputDoesNotDependOnTheBlockSize)
{
    WaveOscillator a, b;
    setUp (a, WaveOscillator::square, WaveOscillator::applyOwnCorrections, 1000.0);
    setUp (b, WaveOscillator::square, WaveOscillator::applyOwnCorrections, 1000.0);
    const auto whole = render (a, 2.0);
    const auto pieces = render (b, 2.0, { 1, 2, 3, 512 });

    ASSERT_EQ (whole.left.size(), pieces.left.size());
    float worst = 0.0f;
    // The first 512 samples are left out because the gain ramps over the first block, which is 512
    // samples long in one render and a single sample in the other.
    for (size_t i = 512; i < whole.left.size(); ++i)
        worst = std::max ({ worst, std::abs (whole.left[i] - pieces.left[i]), std::abs (whole.right[i] - pieces.right[i]) });
    EXPECT_LT (worst, 1.0e-3f);
    EXPECT_GT (peakOf (whole.left.data() + 512, 4096), 0.5f); // and it did render
}

TEST (WaveOscillatorBandLimit, SquareStepsAreFollowedByAShortResidualOfOppositeSign)
{
    WaveOscillator osc;
    setUp (osc, WaveOscillator::square, WaveOscillator::applyOwnCorrections, 1.0); // no high-pass below 20 Hz
    osc.overtoneDepth = 1.0e6f;                                                    // full bandwidth: the shortest residual
    osc.phase = 0.0f;
    osc.pan = 0.01f; // channel 0 at almost unity
    const auto out = render (osc, 1.0).left;
    const float level = 0.99652f;

    // +1 for the first half period, -1 for the second.
    EXPECT_NEAR (out[10000], level, 1.0e-4f);
    EXPECT_NEAR (out[30000], -level, 1.0e-4f);

    // The first sample that leaves +1 is where the edge falls (minimum phase: nothing happens before it).
    size_t edge = 1000; // after the first block's gain ramp
    // If no edge is found, the loop stops at the end of the signal and the assertion after it
    // fails, so the indexing further down never runs past the vector.
    while (edge < out.size() && std::abs (out[edge] - level) < 1.0e-5f)
        ++edge;
    ASSERT_NEAR ((double) edge, 22050.0, 100.0);

    // The correction opposes the -2 jump: the first samples after the edge stay well above -1, and the
    // residual has run out about 20 samples later.
    EXPECT_GT (out[edge], 0.0f);
    // The raw square is already at -1 here, so a positive sample means that the residual alone
    // adds more than one full level.
    EXPECT_GT (out[edge + 1], 0.0f);
    for (size_t i = edge + 22; i < edge + 200; ++i)
        ASSERT_NEAR (out[i], -level, 1.0e-5f) << i - edge;
    EXPECT_GT (std::abs (out[edge + 15] + level), 1.0e-4f); // still ringing
}

TEST (WaveOscillatorSync, HardSyncedSquareIsPeriodicAtTheMasterFrequency)
{
    WaveOscillator osc;
    osc.prepare (rate, 512);
    osc.setWaveType (WaveOscillator::square);
    osc.correctionMode = WaveOscillator::applyOwnCorrections;
    osc.setToneOffset (7.0f);
    osc.setIncrement (incrementFor (200.0));
    // getFrequency() reports the tone, not the master: 200 * 2^(7/12) is about 299.66 Hz.
    EXPECT_NEAR (osc.getFrequency(), 299.66f, 0.01f);

    const auto out = render (osc, 1.0).left;
    const auto spectrum = spectrumOf (out.data() + (int) (0.1 * rate), 15, rate);
    double total = 0.0, nearHarmonics = 0.0, strongest = 0.0, worstOther = 0.0;
    for (size_t bin = 0; bin < spectrum.magnitude.size(); ++bin)
    {
        const auto hz = spectrum.hzOf (bin);
        const auto power = spectrum.magnitude[bin] * spectrum.magnitude[bin];
        // Sync restarts the tone every 1/200 s, so the energy must sit on multiples of 200 Hz, 0
        // Hz included. A tone running free at 299.66 Hz would be 99.66 Hz from the nearest
        // multiple and fail the 5 Hz limit.
        const bool harmonic = std::abs (hz - std::round (hz / 200.0) * 200.0) <= 5.0;
        total += power;
        nearHarmonics += harmonic ? power : 0.0;
        strongest = std::max (strongest, spectrum.magnitude[bin]);
        if (! harmonic && hz >= 30.0 && hz <= 10000.0)
            worstOther = std::max (worstOther, spectrum.magnitude[bin]);
    }
    EXPECT_GE (nearHarmonics / total, 0.999);
    EXPECT_LT (toDb (worstOther / strongest), -60.0);

    // Without sync the tone partial runs free.
    WaveOscillator free;
    free.prepare (rate, 512);
    free.setWaveType (WaveOscillator::square);
    free.correctionMode = WaveOscillator::applyOwnCorrections;
    free.setToneOffset (7.0f);
    free.setIncrement (incrementFor (200.0));
    free.hardSync = false;
    const auto freeOut = render (free, 1.0).left;
    const auto freeSpectrum = spectrumOf (freeOut.data() + (int) (0.1 * rate), 15, rate);
    const auto peak = std::max_element (freeSpectrum.magnitude.begin(), freeSpectrum.magnitude.end());
    // The peak is only known to the nearest bin, up to about 0.67 Hz off, which the 1 Hz tolerance
    // covers.
    EXPECT_NEAR (freeSpectrum.hzOf ((size_t) (peak - freeSpectrum.magnitude.begin())), 299.66, 1.0);
}

TEST (WaveOscillatorSync, ToneOffsetZeroNeverSyncs)
{
    WaveOscillator osc;
    osc.prepare (rate, 512);
    osc.setWaveType (WaveOscillator::sine); // no steps of its own: any correction would be a sync
    // In this mode corrections stay in the queue instead of being applied, which makes them
    // countable.
    osc.correctionMode = WaveOscillator::queueForOwner;
    osc.setToneOffset (0.0f);
    osc.setIncrement (incrementFor (440.0));
    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < 100; ++i)
        osc.renderBlock (block, 512);
    // Each block spans about 5.1 master cycles, so a sync would show up even if only the last
    // block's corrections were counted.
    EXPECT_EQ (osc.getNumCorrections(), 0);

    // With a tone offset the same oscillator queues one sync correction per master cycle.
    osc.setToneOffset (12.0f);
    osc.setIncrement (incrementFor (441.0));
    osc.renderBlock (block, 500); // five master cycles of 100 samples
    // The phase at the start of this block is whatever the earlier blocks left, so a wrap may fall
    // on either side of the block's edge; hence four or five.
    EXPECT_GE (osc.getNumCorrections(), 4);
    EXPECT_LE (osc.getNumCorrections(), 5);
}

TEST (WaveOscillatorSync, ModeOneQueuesOneRestartStepPerMasterCycleForItsOwner)
{
    WaveOscillator osc;
    osc.prepare (rate, 512);
    osc.setWaveType (WaveOscillator::square);
    osc.correctionMode = WaveOscillator::queueForOwner;
    // 2^(9/12) is about 1.68 tone cycles per master cycle. At the wrap the tone is 0.68 through
    // its cycle, in the second half, where the square is -1.
    osc.setToneOffset (9.0f);                // the tone is low (-1) when the master wraps
    osc.setIncrement (incrementFor (441.0)); // a master cycle of 100 samples
    osc.phase = 0.0f;

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    osc.renderBlock (block, 400);

    // Nothing is applied here: the raw square stays at +-1 for the owner to correct.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ (std::abs (osc.getWork()[i]), 1.0f);

    // The master wraps during samples 99, 199 and 299: there the step is the value before the restart (-1)
    // minus the value at phase 0 (+1).
    const auto corrections = osc.takeCorrections();
    // The wrap near sample 399 is not checked, since it falls at the very end of the 400 samples.
    for (const float wrap : { 99.0f, 199.0f, 299.0f })
    {
        int found = 0;
        // Positions are stored negated, so the sign is turned back before comparing. The square's
        // own edges come every 29.7 samples after a restart, the last at about 89.2, so none of
        // them falls within one sample of a wrap.
        for (const auto& e : corrections)
            if (std::abs (-e.position - wrap) < 1.0f)
            {
                EXPECT_EQ (e.stepAmount, -2.0f) << wrap;
                ++found;
            }
        EXPECT_EQ (found, 1) << wrap;
    }

    // Just after a restart the audible wave is near phase 0 again.
    EXPECT_EQ (osc.getWork()[98], -1.0f);
    // The hundredth increment after phase 0 completes the master cycle and already shows at index
    // 99, so each sample is read after its increment.
    EXPECT_EQ (osc.getWork()[99], 1.0f);
    EXPECT_EQ (osc.getWork()[199], 1.0f);
}

TEST (WaveOscillatorRules, PanStereoRangeVolumeAndDisplay)
{
    juce::AudioBuffer<float> block (2, 512);
    auto fresh = [] (WaveOscillator& o) {
        o.prepare (rate, 512);
        o.setWaveType (WaveOscillator::sine);
        o.setIncrement (incrementFor (440.0));
    };

    // Pan 0 is used as 0.01: channel 0 at -0.03 dB, channel 1 below -100 dB.
    {
        WaveOscillator osc;
        fresh (osc);
        osc.pan = 0.0f;
        // This block takes up the gain ramp. Only the next one, rendered into a cleared buffer,
        // has constant gains that can be compared sample by sample.
        osc.renderBlock (block, 512);
        block.clear();
        osc.renderBlock (block, 512);
        EXPECT_FLOAT_EQ (osc.pan, 0.01f);
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_NEAR (block.getSample (0, i), 0.99652f * osc.getWork()[i], 1.0e-5f);
            ASSERT_LT (std::abs (block.getSample (1, i)), 1.0e-5f);
        }
    }

    // Stereo: channel 1 is the negative of channel 0 at centre pan.
    {
        WaveOscillator osc;
        fresh (osc);
        osc.stereo = true;
        block.clear();
        osc.renderBlock (block, 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (block.getSample (1, i), -block.getSample (0, i));
        EXPECT_GT (peakOf (block.getReadPointer (0), 512), 0.5f);
    }

    // Above half the sample rate nothing happens at all.
    {
        WaveOscillator osc;
        fresh (osc);
        osc.setIncrement (incrementFor (30000.0));
        const float phaseBefore = osc.phase;
        // A non-zero fill shows that the buffer is neither cleared nor written; zeros could not
        // tell silence from an untouched block.
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.5f);
        osc.renderBlock (block, 512);
        EXPECT_EQ (osc.phase, phaseBefore);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (0, i), 0.5f);
    }

    // Volume 0 ramps out over the next block; then blocks return at once.
    {
        WaveOscillator osc;
        fresh (osc);
        // Brings the gain up to its centre value of 0.70795 (-3 dB) first, so that the next block
        // ramps down from there.
        osc.renderBlock (block, 512);
        osc.volume = 0.0f;
        block.clear();
        osc.renderBlock (block, 512);
        const float* w = osc.getWork();
        EXPECT_NEAR (block.getSample (0, 0), 0.70795f * w[0], 1.0e-4f);
        EXPECT_NEAR (block.getSample (0, 256), 0.5f * 0.70795f * w[256], 1.0e-3f);
        // One step before the end of the ramp the gain is 0.70795 / 512, about 0.0014, just under
        // the limit.
        EXPECT_LT (std::abs (block.getSample (0, 511)), 0.002f);
        const float phaseBefore = osc.phase;
        block.clear();
        osc.renderBlock (block, 512);
        EXPECT_EQ (osc.phase, phaseBefore);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    }

    // Display: every 20th raw value from the counter on.
    {
        WaveOscillator osc;
        fresh (osc);
        block.clear();
        osc.renderBlock (block, 512);
        float shown[64] = {};
        // 512 samples hold 25 whole steps of 20, and the 12 left over stay in displayCounter for
        // the next block.
        ASSERT_EQ (osc.display.read (shown, 64), 25);
        for (int k = 0; k < 25; ++k)
            EXPECT_EQ (shown[k], osc.getWork()[20 * k]) << k;
        EXPECT_EQ (osc.displayCounter, 12);
    }
}

TEST (WaveOscillatorRules, RandomWalkStaysBoundedAndSlow)
{
    WaveOscillator osc;
    osc.prepare (rate, 1000);
    osc.setWaveType (WaveOscillator::randomWalk);
    osc.setIncrement (incrementFor (50.0));
    // The walk may move by at most ten increments per sample, about 0.071 at 50 Hz. The small
    // extra factor allows for float rounding.
    const float limit = 10.0f * osc.increment * (1.0f + 1.0e-5f);
    juce::AudioBuffer<float> block (2, 1000);
    // Carried over from block to block, so the step limit is also checked across block boundaries,
    // and the first sample is measured from zero.
    float previous = 0.0f;
    float lowest = 0.0f, highest = 0.0f;
    for (int b = 0; b < 100; ++b)
    {
        osc.renderBlock (block, 1000);
        for (int i = 0; i < 1000; ++i)
        {
            const float v = osc.getWork()[i];
            ASSERT_LE (std::abs (v), 1.0f);
            ASSERT_LE (std::abs (v - previous), limit);
            previous = v;
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
        }
    }
    EXPECT_GT (highest - lowest, 0.1f); // it does wander
}
