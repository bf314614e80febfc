/*
 * Checks an oscillator through its phase rather than through rendered audio: the tests set the
 * phase or increment directly, step it with advanceBlock and read the wave at the place reached.
 * Where time matters, prepare runs before the increment or offset target is set, since the glide
 * length in samples follows from the rate. The state test sends the settings through a ValueTree
 * into a second oscillator, then loads an empty tree to show which fields fall back to defaults.
 */
#include "effects/motion/WaveOscillator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Radians per sample: 1 Hz gives 2 pi / 44100, so 11025 samples add exactly a quarter turn.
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
    // With no skew the phase is only wrapped into one turn, so -0.5 comes back as about 5.783.
    EXPECT_FLOAT_EQ (osc.applySkew (-0.5f), twoPi - 0.5f);

    osc.skew = 1.0f;
    EXPECT_NEAR (osc.applySkew (0.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (osc.applySkew (juce::MathConstants<float>::pi), juce::MathConstants<float>::pi - 1.0f, 1.0e-5f);
    // 6 + cos 6 is about 6.960, which is past 2 pi, so the result wraps to about 0.677.
    EXPECT_NEAR (osc.applySkew (6.0f), std::fmod (6.0f + std::cos (6.0f), twoPi), 1.0e-5f);
}

TEST (WaveOscillatorSine, PhaseOffsetGlidesOverFiftyMilliseconds)
{
    WaveOscillator osc;
    osc.setWaveType (WaveOscillator::sine);
    osc.prepare (rate);
    osc.phase = 0.0f;
    // An increment this small adds only about 6e-6 over the 6102 samples below, so the movement
    // measured comes from the offset glide alone.
    osc.setIncrement (1.0e-9f);
    osc.phaseOffset.setTargetValue (1.0f);

    osc.advanceBlock (1102); // half the 2205-sample glide
    EXPECT_NEAR (osc.phase, 0.5f, 1.0e-3f);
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
    a.phaseOffset.setTargetValue (1.5f);
    a.stereo = true;
    a.setToneOffset (7.0f);

    juce::ValueTree tree ("WaveGenProcessor");
    a.saveState (tree);
    for (auto* key : { "waveType", "masterPitchOffset", "volume", "pan", "skew", "blepOvertoneDepth",
                       "phaseAngleTarget", "stereo", "hardSync", "toneOffset" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;

    WaveOscillator b;
    // Starting from false proves that the true expected after the load was read from the tree.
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
    // Seven semitones multiply the pitch by about 1.498, so a master pitch of 2 gives about 2.997.
    EXPECT_NEAR (b.tonePitch, 2.0f * std::pow (2.0f, 7.0f / 12.0f), 1.0e-5f);

    // An empty tree: the load defaults, and the current values where there is none.
    WaveOscillator c;
    c.volume = 0.5f;
    c.stereo = true;
    c.loadState (juce::ValueTree ("WaveGenProcessor"));
    EXPECT_EQ (c.getWaveType(), WaveOscillator::sine);
    EXPECT_FLOAT_EQ (c.masterPitch, 1.0f);
    EXPECT_FLOAT_EQ (c.overtoneDepth, 64.0f);
    EXPECT_FLOAT_EQ (c.volume, 0.5f);
    EXPECT_FALSE (c.stereo);
    EXPECT_FLOAT_EQ (c.tonePitch, 1.0f);
}
