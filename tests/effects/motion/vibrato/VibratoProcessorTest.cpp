/*
 * Checks VibratoProcessor as a moving delay: when an impulse arrives, whether anything returns
 * after it, and how long the internal buffers are. Arrival time is taken from the centre of the
 * energy, which also works when a delay between two samples spreads the impulse. The buffer
 * lengths follow the bar, so tests that change tempo or metre set the transport before the call
 * that has to react to it.
 */
#include "effects/motion/ModulationRig.h"
#include "effects/motion/vibrato/VibratoProcessor.h"

using namespace rivetta::test;

namespace
{
using Rig = ModulationRig<VibratoProcessor>;

class Vibrato : public DataRootTest
{
};

void useHertz (Rig& rig, float hz)
{
    auto& freq = rig.param (VibratoProcessor::freqIndex);
    // The value is read in the current unit, so the switch to Hz comes first.
    freq.setBeatQuantisation (0);
    ASSERT_EQ (freq.getUnits(), "Hz");
    freq.setValueInUnits (hz);
}

// The centre of the energy in samples [from, to).
double centreOf (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0, weighted = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
    {
        sum += (double) x[i] * x[i];
        weighted += (double) x[i] * x[i] * (double) i;
    }
    // A silent range gives -1, which no real position can be. Equal samples at 240 and 241 give
    // 240.5.
    return sum > 0.0 ? weighted / sum : -1.0;
}
} // namespace

TEST_F (Vibrato, NameIdAndEntries)
{
    Rig rig (44100.0, 512);
    EXPECT_EQ (rig.effect->getName(), "Vibrato");
    EXPECT_EQ (rig.effect->effectId, 35);

    const juce::StringArray names { "Mix", "Depth", "Feedback", "Freq", "Skew", "Spread" };
    ASSERT_EQ (rig.effect->getNumParams(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (rig.effect->getParam (i)->getName (20), names[i]) << i;

    auto& depth = rig.param (VibratoProcessor::depthIndex);
    EXPECT_EQ (depth.getUnits(), "ms");
    EXPECT_FLOAT_EQ (depth.getCurrentRange().start, 0.05f);
    EXPECT_FLOAT_EQ (depth.getCurrentRange().end, 10.0f);
    EXPECT_FLOAT_EQ (depth.getValueInUnits(), 5.0f);
    EXPECT_FALSE (rig.effect->lfo.oscillator.stereo);
}

TEST_F (Vibrato, AnImpulseComesOutOnlyDelayedByTheDepth)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        Rig rig (rate, 64);
        rig.param (VibratoProcessor::feedbackIndex).setValueInUnits (0.0f);
        // A cycle of 10 s hardly moves within the 50 ms run, so the delay stays close to the 5 ms
        // default depth.
        useHertz (rig, 0.1f);
        // Sample 133, in the third block. At 48000 Hz a delay of 5 ms is 240 samples, so the
        // impulse is due near 373.
        const int at = 2 * 64 + 5;
        rig.run ((int) (0.05 * rate) / 64, impulseAt (at));

        // Only the delayed copy: nothing at the impulse itself.
        EXPECT_EQ (rig.out[0][(size_t) at], 0.0f) << rate;
        const auto arrival = centreOf (rig.out[0], (size_t) at, rig.out[0].size()) - at;
        EXPECT_NEAR (arrival / rate * 1000.0, 5.0, 0.1) << rate;
        EXPECT_NEAR (centreOf (rig.out[1], (size_t) at, rig.out[1].size()) - at, arrival, 1.0e-6) << rate;
    }
}

TEST_F (Vibrato, SpreadAtZeroMakesTheOutputMono)
{
    Rig rig (44100.0, 512);
    rig.param (VibratoProcessor::spreadIndex).setValueInUnits (0.0f);
    rig.runSeconds (0.5, [] (int c, juce::int64 i) { return c == 0 ? 0.5f * (float) std::sin (0.05 * (double) i) : 0.0f; });

    // Input is on the left alone. This level check keeps the comparison below from passing on two
    // silent channels.
    EXPECT_GT (peakOf (rig.out[0].data() + 4096, 8192), 0.2f);
    for (size_t i = 0; i < rig.out[0].size(); ++i)
        ASSERT_EQ (rig.out[0][i], rig.out[1][i]) << i;
}

TEST_F (Vibrato, WithoutFeedbackNothingReturns)
{
    Rig rig (44100.0, 512);
    rig.param (VibratoProcessor::feedbackIndex).setValueInUnits (0.0f);
    rig.run (30, impulseAt (2 * 512));

    // A sixteenth of a bar is 5512 samples.
    EXPECT_GT (energyOf (rig.out[0], 0, 2 * 512 + 5512), 0.1);
    // Exactly zero, not just quiet: the split at sample 6536 is a sixteenth of a bar after the
    // impulse, and nothing may follow it.
    EXPECT_EQ (energyOf (rig.out[0], 2 * 512 + 5512, rig.out[0].size()), 0.0);
}

TEST_F (Vibrato, AShortBarWithLongBlocksStaysInsideItsRings)
{
    // 240 bpm in 2/4: a bar of 22050 samples, a sixteenth of 1378, shorter than the block.
    Rig rig (44100.0, 2048);
    rig.setTransport (240.0, 2, 0.0, false);
    // Comes after setTransport so that the buffers can be sized for the short bar.
    rig.effect->prepareToPlay (44100.0, 2048);
    rig.param (VibratoProcessor::feedbackIndex).setValueInUnits (50.0f);
    rig.run (40, sineInput (330.0, 44100.0));

    // The ring takes the longer of a sixteenth (1378) and the block (2048), while the delay line
    // holds the whole bar.
    EXPECT_EQ (rig.effect->getFeedbackRingLength(), 2048);
    EXPECT_EQ (rig.effect->getDelayLineLength(), 22050);
    for (const auto x : rig.out[0])
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_GT (peakOf (rig.out[0].data() + 20000, 20000), 0.1f);
}

TEST_F (Vibrato, ATempoChangeFitsTheLineToTheNewBar)
{
    Rig rig (44100.0, 512);
    rig.run (2, sineInput (330.0, 44100.0));
    EXPECT_EQ (rig.effect->getDelayLineLength(), 88200);

    // Tempo and metre change together but the bar stays 2 s long. Ignoring the metre would give 60
    // / 90 x 4 x 44100 = 117600.
    rig.setTransport (90.0, 3, 0.0, false);
    rig.run (1, sineInput (330.0, 44100.0));
    EXPECT_EQ (rig.effect->getDelayLineLength(), 88200); // 60 / 90 x 3 x 44100

    rig.setTransport (150.0, 4, 0.0, false);
    rig.run (1, sineInput (330.0, 44100.0));
    // 60 / 150 x 4 x 44100: the line also gets shorter, within one block of the change.
    EXPECT_EQ (rig.effect->getDelayLineLength(), 70560);
}
