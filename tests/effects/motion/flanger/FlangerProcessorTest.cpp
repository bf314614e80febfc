/*
 * Checks a flanger that adds a delayed copy of its input, moved by an LFO, and feeds it back a
 * sixteenth of a bar later. The rig runs the effect block by block under a set transport and
 * gathers both output channels in out, so tests can index the result by sample position. Several
 * tests first choose the shortest depth, which stills the LFO, and no feedback; the delay is then
 * constant and levels follow from the gains of 0.7 for dry and wet. Line lengths depend on the
 * tempo and the rate.
 */
#include "effects/motion/flanger/FlangerProcessor.h"
#include "effects/motion/ModulationRig.h"

using namespace rivetta::test;

namespace
{
using Rig = ModulationRig<FlangerProcessor>;

class Flanger : public DataRootTest
{
};

// The delayed copy at the shortest depth without feedback: the first impulse cluster stands alone.
void setShortestDepthWithoutFeedback (Rig& rig)
{
    // The shortest depth brings the LFO amplitude to 0, so the delay no longer moves and the
    // output can be predicted.
    rig.param (FlangerProcessor::depthIndex).setValueInUnits (0.025f);
    rig.param (FlangerProcessor::feedbackIndex).setValueInUnits (0.0f);
}
} // namespace

TEST_F (Flanger, NameIdAndEntries)
{
    Rig rig (44100.0, 512);
    EXPECT_EQ (rig.effect->getName(), "Flanger");
    // The number is fixed here as well as the name, so a renumbering of the effect shows up as a
    // failure.
    EXPECT_EQ (rig.effect->effectId, 8);

    const juce::StringArray names { "Mix", "Depth", "Feedback", "Freq", "Warp", "Spread" };
    ASSERT_EQ (rig.effect->getNumParams(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (rig.effect->getParam (i)->getName (20), names[i]) << i;

    EXPECT_EQ (rig.param (FlangerProcessor::depthIndex).getUnits(), "ms");
    EXPECT_FLOAT_EQ (rig.param (FlangerProcessor::depthIndex).getValueInUnits(), 8.0f);
    EXPECT_EQ (rig.param (FlangerProcessor::freqIndex).getUnits(), "meas");
    EXPECT_FLOAT_EQ (rig.param (FlangerProcessor::freqIndex).getValueInUnits(), 1.0f);
    EXPECT_FLOAT_EQ (rig.param (FlangerProcessor::spreadIndex).getValueInUnits(), 150.0f);
    EXPECT_TRUE (rig.effect->lfo.oscillator.stereo);
    EXPECT_EQ (rig.effect->lfo.oscillator.correctionMode, (int) WaveOscillator::queueForOwner);
}

TEST_F (Flanger, ShortestDepthIsAConstantDelayOfAboutOneSample)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Rig rig (rate, 512);
        setShortestDepthWithoutFeedback (rig);
        rig.runSeconds (1.0, sineInput (100.0, rate));

        // 0.7 x + 0.7 x delayed by 1.1025 samples (2.205 at 96 kHz): +2.92 dB at 100 Hz.
        const auto from = (size_t) (0.5 * rate);
        // Dry and wet are almost in phase at 100 Hz, so they add up to 1.4 times the input: 20
        // log10 (1.4) = 2.92 dB. Dividing by 0.5, the amplitude of the input, makes the level
        // relative.
        const auto level = toneAmplitude (rig.out[0].data() + from, 16384, 100.0, rate) / 0.5;
        EXPECT_NEAR (toDb (level), 2.92, 0.1) << rate;
        EXPECT_NEAR (toDb (toneAmplitude (rig.out[1].data() + from, 16384, 100.0, rate) / 0.5), 2.92, 0.1) << rate;

        EXPECT_EQ (rig.effect->lfo.getWorkBuffer().getMagnitude (0, 512), 0.0f) << "the LFO amplitude is 0";
    }
}

TEST_F (Flanger, FeedbackReturnsOneSixteenthOfABarLater)
{
    // 120 bpm in 4/4 at 44.1 kHz: a sixteenth of a bar is 5512 samples.
    auto clusterEnergy = [] (float feedback, double& secondClusterStart) {
        Rig rig (44100.0, 512);
        setShortestDepthWithoutFeedback (rig);
        rig.param (FlangerProcessor::feedbackIndex).setValueInUnits (feedback);
        rig.run (40, impulseAt (2 * 512 + 100));

        const size_t first = 2 * 512 + 100;
        secondClusterStart = -1.0;
        // The search starts 16 samples after the impulse to step over the dry impulse and its
        // short delayed copy, which would otherwise be found first.
        for (size_t i = first + 16; i < rig.out[0].size(); ++i)
            if (std::abs (rig.out[0][i]) > 1.0e-3f)
            {
                secondClusterStart = (double) i;
                break;
            }
        EXPECT_EQ (rig.effect->getFeedbackRingLength(), 5512);
        // A window of 40 samples around the expected return leaves out both the first cluster and
        // the second return, another 5512 samples on.
        return energyOf (rig.out[0], first + 5512 - 8, first + 5512 + 32);
    };

    double start50 = 0.0, start25 = 0.0, start0 = 0.0;
    const auto e50 = clusterEnergy (50.0f, start50);
    const auto e25 = clusterEnergy (25.0f, start25);
    const auto e0 = clusterEnergy (0.0f, start0);

    // The impulse is at 1124, so the return is due at 1124 + 5512 = 6636, give or take the short
    // delay.
    EXPECT_NEAR (start50, 2 * 512 + 100 + 5512, 2.0);
    // Doubling the feedback doubles the amplitude of the first return and so quadruples its
    // energy: 10 log10 (4) = 6.02 dB.
    EXPECT_NEAR (10.0 * std::log10 (e50 / e25), 6.02, 0.1);
    EXPECT_LT (start0, 0.0) << "nothing comes back without feedback";
    // The tiny addend keeps the logarithm finite when the energy is exactly 0.
    EXPECT_LT (10.0 * std::log10 (e0 + 1.0e-300), -120.0);
}

TEST_F (Flanger, SpreadScalesTheWetImage)
{
    // Left only in, at a constant delay: the wet difference is the delayed input at 100 %, none at 0 %.
    auto sideLevel = [] (float spread) {
        Rig rig (44100.0, 512);
        setShortestDepthWithoutFeedback (rig);
        rig.param (FlangerProcessor::spreadIndex).setValueInUnits (spread);
        rig.runSeconds (0.5, [] (int c, juce::int64 i) { return c == 0 ? 0.5f * (float) std::sin (0.05 * (double) i) : 0.0f; });

        std::vector<float> wetSide;
        // Starts a quarter of a second in, past any settling at the start.
        for (size_t i = 11025; i < rig.out[0].size(); ++i)
        {
            const auto dryLeft = 0.5f * (float) std::sin (0.05 * (double) i);
            // The right input is silent, so left minus right holds the dry left at 0.7 plus the
            // wet difference. Taking the dry part away leaves the wet image alone.
            wetSide.push_back ((rig.out[0][i] - rig.out[1][i]) - 0.7f * dryLeft);
        }
        return std::sqrt (energyOf (wetSide, 0, wetSide.size()) / (double) wetSide.size());
    };

    // 0.7 x the delayed left, RMS of a 0.5 sine: 0.2475.
    EXPECT_NEAR (sideLevel (100.0f), 0.7 * 0.5 / std::sqrt (2.0), 0.002);
    // With no spread the wet signal is the same on both sides and cancels in the difference; only
    // rounding may remain.
    EXPECT_LT (sideLevel (0.0f), 1.0e-6);
}

TEST_F (Flanger, ALongerBarGrowsTheLinesAndTheyStay)
{
    Rig rig (44100.0, 512);
    rig.run (2, sineInput (440.0, 44100.0));
    // A bar of four beats at 120 bpm lasts 2 s, or 88200 samples. A sixteenth of that is 5512.5,
    // cut to 5512.
    EXPECT_EQ (rig.effect->getDelayLineLength(), 88200);
    EXPECT_EQ (rig.effect->getFeedbackRingLength(), 5512);

    rig.setTransport (60.0, 4, 0.0, false);
    rig.run (2, sineInput (440.0, 44100.0));
    // At 60 bpm the bar doubles to 4 s, so the line becomes 176400 samples and the ring 11025.
    EXPECT_EQ (rig.effect->getDelayLineLength(), 176400);
    EXPECT_EQ (rig.effect->getFeedbackRingLength(), 11025);

    rig.setTransport (120.0, 4, 0.0, false);
    rig.run (2, sineInput (440.0, 44100.0));
    // Back at 120 bpm a shorter line would do, but both keep the larger size, so moving between
    // tempos does not resize them each time.
    EXPECT_EQ (rig.effect->getDelayLineLength(), 176400);
    EXPECT_EQ (rig.effect->getFeedbackRingLength(), 11025);
}
