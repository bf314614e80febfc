/*
 * Sends impulses, bursts and tones through a two-tap delay locked to a simulated transport and
 * measures when the echoes arrive and how loud they are. The fixture switches the tap filters off
 * and freezes the clock, so timing and level follow from the parameters alone. Many tests mute the
 * second tap at -80 dB to leave one echo train to measure. A rig counts samples across its render
 * calls, so a second render continues the signal where the first stopped.
 */
#include "effects/motion/BarSyncedRig.h"
#include "effects/motion/delay/DelayProcessor.h"
#include "platform/Clock.h"
#include "support/SignalAnalysis.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
const BarSyncedRig::Generator impulse = [] (int, juce::int64 i) { return i == 0 ? 1.0f : 0.0f; };
const BarSyncedRig::Generator silence = [] (int, juce::int64) { return 0.0f; };

// Indices after the first where the signal stands out; each echo counts once (its first sample).
std::vector<size_t> echoesIn (const std::vector<float>& x, float threshold = 0.01f)
{
    std::vector<size_t> found;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold && (found.empty() || i > found.back() + 64))
            found.push_back (i);
    return found;
}

class Delay : public DataRootTest
{
protected:
    Delay()
    {
        // the taps' filters off: the echoes are measured unfiltered
        for (int t = 0; t < DelayProcessor::numTaps; ++t)
            delay.getTap (t).enabledParam.setValueInUnits (0.0f);
    }

    // Addresses a parameter by tap (0 or 1) and row; the overload below takes a plain index for
    // the shared entries.
    MidiParam& param (int tap, DelayProcessor::TapParam p) { return *delay.getParam (DelayProcessor::indexOf (tap, p)); }
    MidiParam& param (int index) { return *delay.getParam (index); }

    // Sets a value in its current units, without the quantisation a control would apply.
    static void set (MidiParam& p, float value) { p.getValueObject()->setValue (value); }

    // Declared before the processor so that time already stands still when it is constructed. The
    // lines are emptied after a long gap between blocks, and with real time a slow test run could
    // trigger that.
    Clock::ScopedInjectedTime frozen { 1000000 };
    DelayProcessor delay;
};
} // namespace

TEST_F (Delay, DeclaresTwoTapsOfNineEntries)
{
    EXPECT_EQ (delay.getName(), "Delay");
    EXPECT_EQ (DelayProcessor::id, 4);
    EXPECT_EQ (delay.getTailLengthSeconds(), 10.0);
    // Three shared entries plus two taps of nine rows each make 21, so the last row of the second
    // tap has index 20.
    ASSERT_EQ (delay.getNumParams(), 21);

    const char* names[] = { "Enabled", "Wet", "Dry", "Gain 1", "Feedback 1", "Time 1", "Offset 1", "Pan 1", "Freq 1", "Res 1", "LFO F 1", "LFO Amt 1" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (param (i).getName (100), juce::String (names[i])) << i;
    EXPECT_EQ (param (20).getName (100), "LFO Amt 2");

    EXPECT_FLOAT_EQ (param (0, DelayProcessor::gainParam).getValueInUnits(), -10.0f);
    EXPECT_FLOAT_EQ (param (0, DelayProcessor::feedbackParam).getValueInUnits(), 0.5f);
    EXPECT_EQ (param (0, DelayProcessor::timeParam).getUnits(), "meas");
    EXPECT_FLOAT_EQ (param (0, DelayProcessor::timeParam).getValueInUnits(), 0.5f);
    EXPECT_FLOAT_EQ (param (1, DelayProcessor::timeParam).getValueInUnits(), 0.25f);
    EXPECT_FLOAT_EQ (param (0, DelayProcessor::sweepParam).getValueInUnits(), 3000.0f);
    EXPECT_FLOAT_EQ (param (1, DelayProcessor::sweepParam).getValueInUnits(), 18000.0f);
    EXPECT_EQ (param (0, DelayProcessor::lfoRateParam).getUnits(), "meas");

    // the rows built on a tap filter move that filter's own parameter
    param (1, DelayProcessor::resParam).setNormalisedValue (0.8f, true, 0.0);
    EXPECT_FLOAT_EQ (delay.getTap (1).getParam (AutoFilterProcessor::resIndex)->getNormalisedValue(), 0.8f);
}

TEST_F (Delay, ANewDelayEchoesAtItsSetTimesFromTheFirstBlock)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        DelayProcessor d;
        for (int t = 0; t < 2; ++t)
            d.getTap (t).enabledParam.setValueInUnits (0.0f);

        BarSyncedRig rig (d, rate, 512);
        const auto out = rig.render ((juce::int64) (1.2 * rate), impulse);
        const auto halfBar = (size_t) rate; // a bar of 4/4 at 120 bpm is two seconds

        // The default times of 0.5 and 0.25 bar are 1 s and 0.5 s at 120 bpm, so the second tap
        // sounds first, at half the rate in samples, and the first tap at the full rate.
        EXPECT_EQ (echoesIn (out[0]), (std::vector<size_t> { halfBar / 2, halfBar })) << rate;
        // mono sum, centre pan, "Gain" -10 dB
        EXPECT_NEAR (toDb (std::abs (out[0][halfBar / 2])), 6.02 - 3.0 - 10.0, 0.05);
    }
}

TEST_F (Delay, AnOffsetShiftsEveryRepeatAndFeedbackHalvesEach)
{
    set (param (0, DelayProcessor::offsetParam), 0.25f);
    set (param (0, DelayProcessor::feedbackParam), 50.0f);
    set (param (1, DelayProcessor::gainParam), -80.0f);

    BarSyncedRig rig (delay, 44100.0, 512);
    const auto out = rig.render (160000, impulse);

    const auto echoes = echoesIn (out[0]);
    // The first echo comes after time plus offset, 0.75 bar or 1.5 s, which is 66150 samples.
    // Later ones follow 44100 apart, the time alone, so the offset moves the whole train without
    // stretching it.
    ASSERT_EQ (echoes, (std::vector<size_t> { 66150, 110250, 154350 }));

    for (size_t k = 1; k < echoes.size(); ++k)
        EXPECT_NEAR (toDb (std::abs (out[0][echoes[k]] / out[0][echoes[k - 1]])), -6.02, 0.1) << k;
}

TEST_F (Delay, AnEchoIsNeverShorterThanABlock)
{
    // 1/64 of a bar is 31.25 ms, about 1378 samples, well under the 4096-sample block that becomes
    // the lower limit.
    set (param (0, DelayProcessor::timeParam), 0.015625f);
    set (param (1, DelayProcessor::gainParam), -80.0f);

    BarSyncedRig rig (delay, 44100.0, 4096);
    const auto out = rig.render (3 * 4096, impulse);

    EXPECT_EQ (echoesIn (out[0]).front(), (size_t) 4096);
}

TEST_F (Delay, WetCountsOnceAndPanFollowsItsLaw)
{
    set (param (DelayProcessor::wetIndex), -6.0f);
    set (param (1, DelayProcessor::gainParam), -80.0f);

    const BarSyncedRig::Generator burst = [] (int, juce::int64 i) { return i < 4410 ? sineAt (1000.0, 44100.0, i) : 0.0f; };

    {
        BarSyncedRig rig (delay, 44100.0, 512);
        const auto out = rig.render (50000, burst);
        // the dry input fades in over the first block
        const auto echo = rmsOf (out[0], 44100 + 600, 3600) / rmsOf (out[0], 600, 3600);
        // 6.02 - 3 - 10 - 6 = -12.98 dB. Were the wet level applied twice, this would read about
        // -19.
        EXPECT_NEAR (toDb (echo), -12.98, 0.1);
    }

    DelayProcessor panned;
    panned.getTap (0).enabledParam.setValueInUnits (0.0f);
    panned.getParam (DelayProcessor::indexOf (1, DelayProcessor::gainParam))->getValueObject()->setValue (-80.0f);
    panned.getParam (DelayProcessor::indexOf (0, DelayProcessor::panParam))->setValueInUnits (-100.0f);
    BarSyncedRig rig (panned, 44100.0, 512);
    const auto out = rig.render (50000, burst);
    // Panned hard left, the right channel is still heard 24 dB down instead of being silent. The
    // window lies inside the echo, which runs from 44100 to 48510.
    EXPECT_NEAR (toDb (rmsOf (out[1], 44300, 4000) / rmsOf (out[0], 44300, 4000)), -24.0, 0.1);
}

TEST_F (Delay, ALegacyMixChildBecomesWet)
{
    juce::ValueTree state ("Delay");
    // The old child holds a percentage, so 70 becomes a normalised wet of 0.7.
    state.appendChild (juce::ValueTree ("Mix").setProperty ("value", 70.0, nullptr), nullptr);

    delay.loadExtraState (state);

    EXPECT_NEAR (param (DelayProcessor::wetIndex).getNormalisedValue(), 0.7f, 1.0e-6f);
    // Loading also writes the converted value into the tree it was given, under the wet
    // parameter's record, so a later read of that tree finds the same setting.
    EXPECT_FLOAT_EQ ((float) state.getChildWithName (param (DelayProcessor::wetIndex).getRecordId()).getProperty ("value"),
                     param (DelayProcessor::wetIndex).getValueInUnits());
}

TEST_F (Delay, ATimeChangeCrossfadesWithoutAClick)
{
    // With the dry signal muted, the steps measured belong to the echo.
    set (param (DelayProcessor::dryIndex), -80.0f);
    set (param (1, DelayProcessor::gainParam), -80.0f);
    const BarSyncedRig::Generator tone = [] (int, juce::int64 i) { return sineAt (1000.0, 44100.0, i); };

    BarSyncedRig rig (delay, 44100.0, 512);
    const auto steady = rig.render (88200, tone);

    const auto maxStep = [] (const std::vector<float>& x, size_t from) {
        float m = 0.0f;
        for (size_t i = from + 1; i < x.size(); ++i)
            m = std::max (m, std::abs (x[i] - x[i - 1]));
        return m;
    };

    // The first echo arrives at 44100, so measuring from 50000 leaves out its onset.
    const auto steadyStep = maxStep (steady[0], 50000);
    // A silent output would make the comparison below meaningless, so the tone has to be clearly
    // present first.
    ASSERT_GT (steadyStep, 0.01f);

    // The delay drops from 1 s to 0.75 s, a jump of 11025 samples, while the tone keeps playing.
    set (param (0, DelayProcessor::timeParam), 0.375f);
    const auto changed = rig.render (44100, tone);

    EXPECT_LE (maxStep (changed[0], 0), 1.05f * steadyStep);
}

TEST_F (Delay, ASilentTapKeepsNoStaleEchoes)
{
    set (param (DelayProcessor::wetIndex), -80.0f);
    set (param (0, DelayProcessor::gainParam), -80.0f);
    set (param (1, DelayProcessor::gainParam), -80.0f);
    set (param (0, DelayProcessor::feedbackParam), 0.0f);

    BarSyncedRig rig (delay, 44100.0, 512);
    const BarSyncedRig::Generator burst = [] (int, juce::int64 i) { return i < 2048 ? 0.5f : 0.0f; };
    // The burst's echo falls due one second in, while the tap is muted, and has passed when these
    // three seconds end.
    rig.render (3 * 44100, burst);

    set (param (DelayProcessor::wetIndex), 0.0f);
    set (param (0, DelayProcessor::gainParam), 0.0f);
    // The sample count is already beyond 2048, so the burst gives silence here and whatever sounds
    // would have to come from old line content.
    const auto after = rig.render (5 * 44100, burst);

    EXPECT_LT (peakOf (after[0].data(), (int) after[0].size()), 1.0e-6f);
}

TEST_F (Delay, APauseOfMoreThanHalfASecondEmptiesTheLines)
{
    BarSyncedRig rig (delay, 44100.0, 512);
    rig.render (512, impulse);

    // 600 ms exceeds the half-second limit. The impulse's echoes would be due at 22050 and 44100,
    // both within the 60000 samples rendered next.
    Clock::advance (600);
    const auto out = rig.render (60000, silence);

    EXPECT_LT (peakOf (out[0].data(), (int) out[0].size()), 1.0e-6f);

    // a gap within the rule keeps them
    BarSyncedRig again (delay, 44100.0, 512);
    again.render (512, impulse);
    Clock::advance (400);
    EXPECT_FALSE (echoesIn (again.render (60000, silence)[0]).empty());
}

TEST_F (Delay, ARunawayOutputIsSilencedAndEmptiesTheLines)
{
    BarSyncedRig rig (delay, 44100.0, 512);
    // Fills the lines with a steady 0.1 whose echoes are still to come when the loud block
    // arrives.
    rig.render (4096, [] (int, juce::int64) { return 0.1f; });

    const auto& loud = rig.runBlock ([] (int, juce::int64) { return 100.0f; }, false);
    // The whole block is replaced by silence, dry signal included, and not just held to a limit.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (loud.getMagnitude (c, 0, 512), 0.0f);

    const auto out = rig.render (60000, silence);
    // The echoes of the earlier 0.1 input are gone too, which shows that the lines were emptied
    // and not only the one block muted.
    EXPECT_LT (peakOf (out[0].data(), (int) out[0].size()), 1.0e-6f);
}

TEST_F (Delay, TheLongestEchoIsTheLineLessABlock)
{
    set (param (0, DelayProcessor::timeParam), 1.0f);
    set (param (0, DelayProcessor::offsetParam), 1.0f);
    set (param (1, DelayProcessor::gainParam), -80.0f);

    BarSyncedRig rig (delay, 44100.0, 512, 60.0, 20);
    const auto out = rig.render (12 * 44100, impulse);

    // The line holds 10 s, or 441000 samples, and one block of it is kept back, so the echo lands
    // at 440488. A repeat would fall beyond the 12 s rendered, which leaves exactly one.
    EXPECT_EQ (echoesIn (out[0]), (std::vector<size_t> { 441000 - 512 }));
}
