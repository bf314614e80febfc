/*
 * Renders test signals through the glitch effect with a rig that follows the bar, then measures
 * the sound that comes back. The replay tests let only step 3 fire and feed sound only during that
 * sixteenth, so a signal after sample 22050 of the bar must be the effect's own replay and not the
 * dry input. From there the tests read onset, level, pitch and length of the passes. The others
 * check the parameter list, saved state, the reported tail, and that a tempo change allocates
 * nothing inside a block.
 */
#include "effects/motion/BarSyncedRig.h"
#include "effects/motion/glitch/GlitchProcessor.h"
#include "support/AllocationCounter.h"
#include "support/AudioThreadRunner.h"
#include "support/SignalAnalysis.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
constexpr double rate = 44100.0;
// Four beats at 120 bpm last 2 s, so a bar is 2 * 44100 samples. The last test relies on this too:
// at 60 bpm it expects exactly twice the length.
constexpr int bar = 88200;
// A sixteenth is 88200 / 16 = 5512.5 samples. Step 3 therefore starts at 16537.5, rounded up to
// the first whole sample inside it, and ends at exactly 22050.
constexpr int sixteenth3 = 16538, sixteenth4 = 22050; // the samples of the bar's fourth sixteenth (step 3)

class Glitch : public DataRootTest
{
protected:
    Glitch()
    {
        // the wet path measured unfiltered
        glitch.filter.enabledParam.setValueInUnits (0.0f);
    }

    // Dereferences without a null check, so the index must be below getNumParams().
    MidiParam& param (int index) { return *glitch.getParam (index); }
    static void set (MidiParam& p, float value) { p.getValueObject()->setValue (value); }

    // Step 3 always fires, every other step never; one sixteenth per pass.
    void onlyStepThree (float repeats)
    {
        glitch.chances.setChance (3, 1.0f);
        // 1/16 of a measure, so one pass lasts as long as the step that was recorded.
        set (param (GlitchProcessor::lengthIndex), 0.0625f);
        set (param (GlitchProcessor::repeatsIndex), repeats);
    }

    GlitchProcessor glitch;
};

// A source heard during step 3 of every bar only.
BarSyncedRig::Generator duringStepThree (std::function<float (juce::int64)> source)
{
    // The source gets its position counted from the start of the step, not of the render, so every
    // bar carries the same samples and starts at the same phase. The channel is ignored: left and
    // right are equal.
    return [source] (int, juce::int64 i) {
        const auto inBar = i % bar;
        return inBar >= sixteenth3 && inBar < sixteenth4 ? source (inBar - sixteenth3) : 0.0f;
    };
}

// Level of the stretch at b relative to the one at a, negative when b is quieter. The stretch at a
// is the divisor and must not be silent.
double dbBetween (const std::vector<float>& x, size_t a, size_t b, size_t length)
{
    return toDb (rmsOf (x, b, length) / rmsOf (x, a, length));
}
} // namespace

TEST_F (Glitch, DeclaresNineteenEntriesWithTheFilterLast)
{
    EXPECT_EQ (glitch.getName(), "Glitch Machine");
    EXPECT_EQ (GlitchProcessor::id, 11);
    // Fatal on a mismatch, because the loop below dereferences 19 parameters.
    ASSERT_EQ (glitch.getNumParams(), 19);

    const char* names[] = { "Enabled", "Dry", "Wet", "Length", "Repeats", "Decay", "Pan", "Reverse Chance", "Pitch Chance", "Pitch Shift",
                            "Pitch Ramp", "Filter Enabled", "Filter Mix", "Filter Freq", "Filter Res", "Filter LFO F", "Filter LFO %", "Filter Warp", "Filter Phase" };
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (param (i).getName (100), juce::String (names[i])) << i;

    EXPECT_EQ (param (GlitchProcessor::lengthIndex).getUnits(), "meas");
    EXPECT_FLOAT_EQ (param (GlitchProcessor::lengthIndex).getValueInUnits(), 0.5f);
    EXPECT_FLOAT_EQ (param (GlitchProcessor::repeatsIndex).getValueInUnits(), 8.0f);
    EXPECT_EQ (param (GlitchProcessor::pitchShiftIndex).getUnits(), "semis");
    EXPECT_EQ (glitch.filter.getFilterType(), 4);

    // the wrappers move the member's own parameters
    param (13).setValueInUnits (1234.0f);
    // Entry 13 is "Filter Freq" in the list above. Writing it through the effect and reading it
    // back from the filter member shows that both reach the same value.
    EXPECT_FLOAT_EQ (glitch.filter.getParam (AutoFilterProcessor::freqIndex)->getValueInUnits(), 1234.0f);
}

TEST_F (Glitch, WithNoChanceTheOutputIsTheDryInput)
{
    set (param (GlitchProcessor::dryIndex), -6.0f);
    BarSyncedRig rig (glitch, rate, 512);
    const BarSyncedRig::Generator tone = [] (int, juce::int64 i) { return sineAt (1000.0, rate, i); };
    const auto out = rig.render (2 * bar, tone);

    std::vector<float> in;
    // Rebuilds what the rig fed to channel 0, since the rig hands back only the output.
    for (juce::int64 i = 0; i < (juce::int64) out[0].size(); ++i)
        in.push_back (tone (0, i));

    // Leaves out 1024 samples at either end, so a settling gain does not count. A gain of -6 dB is
    // a factor of 0.501, within the tolerance around the -6.02 of an exact half.
    EXPECT_NEAR (toDb (rmsOf (out[0], 1024, 2 * bar - 2048) / rmsOf (in, 1024, 2 * bar - 2048)), -6.02, 0.05);
    EXPECT_NEAR (toDb (rmsOf (out[1], 1024, 2 * bar - 2048) / rmsOf (in, 1024, 2 * bar - 2048)), -6.02, 0.05);
    EXPECT_FALSE (glitch.isGlitching());
}

TEST_F (Glitch, ASixteenthReplaysFromItsEndInDecayingPasses)
{
    onlyStepThree (4.0f);
    set (param (GlitchProcessor::decayIndex), 3.0f);
    set (param (GlitchProcessor::dryIndex), -80.0f); // the wet alone

    BarSyncedRig rig (glitch, rate, 512);
    const auto tone = duringStepThree ([] (juce::int64 k) { return sineAt (1000.0, rate, k); });
    const auto out = rig.render (3 * bar, tone);

    for (const size_t start : { (size_t) 0, (size_t) bar, (size_t) 2 * bar })
    {
        const auto& x = out[0];
        // Looks for the first audible sample within 10 samples of the expected one. If none is
        // found the search stops at 22060, which fails the check below instead of running on
        // through the bar.
        size_t onset = start + sixteenth4 - 10;
        while (onset < start + sixteenth4 + 10 && std::abs (x[onset]) < 1.0e-3f)
            ++onset;
        EXPECT_NEAR ((double) (onset - start), 22050.0, 2.0);

        // Start of the measured part of pass k. Skipping 200 samples and measuring 5000 stays
        // inside the 5512 of one pass, clear of the edges on both sides.
        const auto pass = [&] (int k) { return start + sixteenth4 + (size_t) (k * 5512) + 200; };
        // the first pass is the recorded tone through the wet gain and the centre of the pan law
        EXPECT_NEAR (toDb (rmsOf (x, pass (0), 5000) / (0.5 / std::sqrt (2.0))), -3.01, 0.1);
        // Passes 1, 2 and 3 must lie 3, 6 and 9 dB below the first: the decay adds up per pass.
        for (int k = 1; k < 4; ++k)
            EXPECT_NEAR (dbBetween (x, pass (0), pass (k), 5000), -3.0 * k, 0.1) << k;

        // nothing after the fourth pass until the next bar's step 3
        const auto quietFrom = start + sixteenth4 + 4 * 5512 + 8;
        // The last bar has no following step 3 within the render, so the end of the output limits
        // the range there.
        const auto quietTo = juce::jmin (x.size(), start + bar + sixteenth3);
        EXPECT_LT (peakOf (x.data() + quietFrom, (int) (quietTo - quietFrom)), 1.0e-4f);
    }
}

TEST_F (Glitch, AReversedGlitchPlaysARisingSweepFalling)
{
    onlyStepThree (1.0f);
    set (param (GlitchProcessor::reverseChanceIndex), 100.0f);

    BarSyncedRig rig (glitch, rate, 512);
    // 1 kHz rising to 2 kHz across the sixteenth
    const auto sweep = duringStepThree ([] (juce::int64 k) {
        const auto t = (double) k / rate, duration = 5512.0 / rate;
        // The derivative of the phase is 1000 + 1000 * t / duration Hz, which gives 1 kHz at the
        // start and 2 kHz at the end.
        return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (1000.0 * t + 500.0 * t * t / duration));
    });
    const auto out = rig.render (bar, sweep);

    // The window's middle lies about 600 samples into the pass. Played backwards the sweep is near
    // 1890 Hz there, played forwards near 1110 Hz. The late window swaps the two, so the limits of
    // 1800 and 1200 tell the directions apart.
    const auto early = zeroCrossingFrequency (out[0].data() + sixteenth4 + 100, 1000, rate);
    const auto late = zeroCrossingFrequency (out[0].data() + sixteenth4 + 4400, 1000, rate);
    EXPECT_GT (early, 1800.0);
    EXPECT_LT (late, 1200.0);
}

TEST_F (Glitch, APitchedGlitchPlaysAnOctaveUpInPassesOfTheSameLength)
{
    onlyStepThree (4.0f);
    set (param (GlitchProcessor::decayIndex), 0.0f);
    set (param (GlitchProcessor::pitchChanceIndex), 100.0f);
    set (param (GlitchProcessor::pitchShiftIndex), 12.0f);
    set (param (GlitchProcessor::pitchRampIndex), 0.0f);
    set (param (GlitchProcessor::dryIndex), -80.0f); // the wet alone

    BarSyncedRig rig (glitch, rate, 512);
    const auto out = rig.render (bar, duringStepThree ([] (juce::int64 k) { return sineAt (1000.0, rate, k); }));

    // At double speed the 5512 recorded samples pass in 2756, so the window from 100 to 2600 holds
    // nothing but the tone.
    EXPECT_NEAR (zeroCrossingFrequency (out[0].data() + sixteenth4 + 100, 2500, rate), 2000.0, 20.0);

    // each pass reads twice the sixteenth: the tone for its first half, then what followed it
    std::vector<size_t> onsets;
    // A new onset counts only more than 3500 samples after the last. That is longer than the 2756
    // samples of tone, so its zero crossings start no new onset, and shorter than the 5512 to the
    // next pass.
    for (size_t i = sixteenth4 - 10; i < (size_t) bar; ++i)
        if (std::abs (out[0][i]) > 1.0e-3f && (onsets.empty() || i > onsets.back() + 3500))
            onsets.push_back (i);

    ASSERT_EQ (onsets.size(), (size_t) 4);
    for (size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR ((double) (onsets[k] - onsets[k - 1]), 5512.0, 2.0) << k;
}

TEST_F (Glitch, ACountInStartsNoGlitch)
{
    onlyStepThree (4.0f);
    BarSyncedRig rig (glitch, rate, 512);
    rig.ppqOffset = -8.0; // two bars before the first
    // The render covers exactly the two bars of count-in, eight beats from ppq -8 to 0. Step 3 has
    // a chance of 1 and would fire in either bar if negative positions counted.
    const auto out = rig.render (2 * bar, duringStepThree ([] (juce::int64 k) { return sineAt (1000.0, rate, k); }));

    EXPECT_FALSE (glitch.isGlitching());
    // Measured after the step, because the dry input is still heard during it.
    EXPECT_LT (peakOf (out[0].data() + sixteenth4 + 8, bar - sixteenth4 - 8), 1.0e-6f);
}

TEST_F (Glitch, TheTailIsTheLastSegmentTimesTheRepeats)
{
    onlyStepThree (8.0f);
    BarSyncedRig rig (glitch, rate, 512);
    EXPECT_EQ (glitch.getTailLengthSeconds(), 0.0);

    // Stops 1024 samples into the replay, while the glitch is still running. The empty generator
    // feeds no signal, so the tail depends on the segment and not on what was recorded.
    rig.render (sixteenth4 + 1024, {});
    ASSERT_TRUE (glitch.isGlitching());
    // Eight passes of 5512 samples make 44096 / 44100 = 0.99991 s.
    EXPECT_NEAR (glitch.getTailLengthSeconds(), 0.9999, 1.0e-4);

    // A device rate of zero must give a tail of zero, not a division by it. The rate lives in the
    // shared context, so it is put back before the rig goes away.
    rig.shared->deviceSetup.setSampleRate (0.0);
    EXPECT_EQ (glitch.getTailLengthSeconds(), 0.0);
    rig.shared->deviceSetup.setSampleRate (rate);
}

TEST_F (Glitch, TheFilterAndTheStepChancesSurviveSaveAndLoad)
{
    // A different value for each step, so steps saved or loaded in the wrong order would show.
    // Sixteenths are exact in a float.
    for (int step = 0; step < 16; ++step)
        glitch.chances.setChance (step, (float) step / 16.0f);
    glitch.filter.setFilterType (2);
    glitch.filter.getParam (AutoFilterProcessor::mixIndex)->setValueInUnits (40.0f);

    juce::ValueTree state ("Glitch");
    glitch.saveExtraState (state);
    EXPECT_FLOAT_EQ ((float) state.getProperty ("prob15"), 15.0f / 16.0f);

    GlitchProcessor other;
    other.loadExtraState (state);

    for (int step = 0; step < 16; ++step)
        EXPECT_FLOAT_EQ (other.chances.getChance (step), (float) step / 16.0f);
    EXPECT_EQ (other.filter.getFilterType(), 2);
    EXPECT_FLOAT_EQ (other.filter.getParam (AutoFilterProcessor::mixIndex)->getValueInUnits(), 40.0f);
}

TEST_F (Glitch, TheWetPanIsStoredApartFromTheNodePan)
{
    // Two different values with opposite signs: if both pans were stored under one key, one of
    // them would come back wrong.
    param (GlitchProcessor::panIndex).setValueInUnits (-50.0f);
    glitch.node.pan->setValueInUnits (30.0f);

    GlitchProcessor other;
    other.applyStateTree (glitch.createStateTree (false), other.getLoadGeneration());

    EXPECT_EQ (other.getParam (GlitchProcessor::panIndex)->getName (100), "Pan");
    EXPECT_FLOAT_EQ (other.getParam (GlitchProcessor::panIndex)->getValueInUnits(), -50.0f);
    EXPECT_FLOAT_EQ (other.node.pan->getValueInUnits(), 30.0f);
}

// A tempo change gives the glitch a longer, silent bar made off the audio thread: the blocks that wait
// for it and the one that takes it up allocate nothing, and the bar the editor reads is the new one.
TEST_F (Glitch, ATempoChangeTakesUpTheLongerBarWithoutAllocatingInABlock)
{
    BarSyncedRig rig (glitch, rate, 512);
    AudioThreadRunner audio;
    long allocations = 0;
    const auto blocks = [&] (int n) {
        audio.run ([&] {
            for (int b = 0; b < n; ++b)
            {
                // Counts inside the job on the audio thread, one block at a time. The sum is a
                // plain long read by the test afterwards, which holds only as long as run()
                // returns after the job is done.
                const AllocationCounter::ScopedCount counter;
                rig.runBlock ([] (int, juce::int64 i) { return 0.5f * noiseAt (i); });
                allocations += counter.count();
            }
        });
    };

    onlyStepThree (4.0f);
    // 200 blocks are 102400 samples, more than a whole bar, so a glitch has been recorded and
    // played before the count is reset.
    blocks (200);
    allocations = 0;
    EXPECT_EQ (glitch.getBarBuffer().getNumSamples(), bar);

    rig.bpm = 60.0;
    // Runs one block per poll, so the message loop and the audio thread take turns until the new
    // bar is in use. These waiting blocks are counted as well.
    ASSERT_TRUE (pumpUntil ([&] {
        blocks (1);
        return glitch.getBarBuffer().getNumSamples() == 2 * bar;
    }));
    // 204800 samples, more than the longer bar's 176400, so each of its steps is passed at least
    // once.
    blocks (400);
    EXPECT_EQ (allocations, 0);
    // One buffer alive means that the replaced bar has been released. This is polled, because it
    // may take the message loop to get there.
    EXPECT_TRUE (pumpUntil ([&] { return glitch.getBarExchange().getNumBuffersAlive() == 1; }));
}
