/*
 * Checks how TremoloProcessor scales its input over time, by comparing what the rig recorded with
 * the same input generator evaluated again at the same sample index. Depth is judged from an
 * envelope of short peak levels, and timing from where the quietest window falls in each bar. The
 * LFO rate is set either in Hz, through useHertz, or in measures, where a running transport ties
 * it to the bar.
 */
#include "effects/motion/ModulationRig.h"
#include "effects/motion/tremolo/TremoloProcessor.h"

using namespace rivetta::test;

namespace
{
using Rig = ModulationRig<TremoloProcessor>;

class Tremolo : public DataRootTest
{
};

// Peak level per window of samples, relative to the input amplitude.
std::vector<double> envelopeDb (const std::vector<float>& x, size_t from, int window, double amplitude)
{
    std::vector<double> env;
    // Only whole windows count; a shorter rest at the end is dropped. The callers' 45 samples span
    // a full period of 1 kHz (44.1 samples), so each peak is close to the true level.
    for (size_t i = from; i + (size_t) window <= x.size(); i += (size_t) window)
        env.push_back (toDb (peakOf (x.data() + i, window) / amplitude));
    return env;
}

void useHertz (Rig& rig, float hz)
{
    auto& freq = rig.param (TremoloProcessor::freqIndex);
    // Switches the unit from measures to Hz, so it has to come before the value is set. A failed
    // ASSERT leaves this helper only, not the calling test.
    freq.setBeatQuantisation (0);
    ASSERT_EQ (freq.getUnits(), "Hz");
    freq.setValueInUnits (hz);
}
} // namespace

TEST_F (Tremolo, NameIdAndEntries)
{
    Rig rig (44100.0, 512);
    EXPECT_EQ (rig.effect->getName(), "Tremolo");
    EXPECT_EQ (rig.effect->effectId, 34);

    const juce::StringArray names { "Mix", "Depth", "Freq", "Skew" };
    ASSERT_EQ (rig.effect->getNumParams(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (rig.effect->getParam (i)->getName (20), names[i]) << i;

    EXPECT_FLOAT_EQ (rig.param (TremoloProcessor::depthIndex).getValueInUnits(), 8.0f);
    EXPECT_EQ (rig.param (TremoloProcessor::freqIndex).getUnits(), "meas");
    EXPECT_FALSE (rig.effect->lfo.oscillator.stereo);
}

TEST_F (Tremolo, WithoutDepthTheSignalPassesExactly)
{
    Rig rig (44100.0, 512);
    rig.param (TremoloProcessor::depthIndex).setValueInUnits (0.0f);
    useHertz (rig, 5.0f);
    const auto input = sineInput (1000.0, 44100.0);
    rig.run (20, input);

    for (size_t i = 0; i < rig.out[0].size(); ++i)
    {
        ASSERT_EQ (rig.out[0][i], input (0, (juce::int64) i)) << i;
        ASSERT_EQ (rig.out[1][i], input (1, (juce::int64) i)) << i;
    }
}

TEST_F (Tremolo, DepthSetsHowFarTheLevelFalls)
{
    struct Case
    {
        float depth;
        // A tolerance of 0 turns lowestDb into an upper limit: full depth has to fall below -60
        // dB. Half depth halves the level, which is -6.02 dB.
        double lowestDb, tolerance;
    };

    for (const auto c : { Case { 100.0f, -60.0, 0.0 }, Case { 50.0f, -6.02, 0.1 } })
    {
        Rig rig (44100.0, 512);
        rig.param (TremoloProcessor::depthIndex).setValueInUnits (c.depth);
        useHertz (rig, 2.0f);
        const auto input = sineInput (1000.0, 44100.0);
        rig.runSeconds (2.2, input);

        // Starts 0.1 s in. A 2 Hz cycle is 22050 samples, so the rest of the run holds more than
        // four dips.
        const auto env = envelopeDb (rig.out[0], 4410, 45, 0.5);
        const auto [low, high] = std::minmax_element (env.begin(), env.end());
        EXPECT_NEAR (*high, 0.0, 0.05) << c.depth;
        if (c.tolerance > 0.0)
            EXPECT_NEAR (*low, c.lowestDb, c.tolerance) << c.depth;
        else
            EXPECT_LT (*low, c.lowestDb) << c.depth;

        // Never inverted: the output keeps the input's sign.
        for (size_t i = 0; i < rig.out[0].size(); ++i)
            ASSERT_GE (rig.out[0][i] * input (0, (juce::int64) i), 0.0f) << i;
    }
}

TEST_F (Tremolo, PlayingInMeasuresTheDipsKeepTheirPlaceInTheBar)
{
    Rig rig (44100.0, 512);
    rig.param (TremoloProcessor::depthIndex).setValueInUnits (100.0f);
    rig.param (TremoloProcessor::freqIndex).setValueInUnits (0.25f);
    ASSERT_FLOAT_EQ (rig.param (TremoloProcessor::freqIndex).getValueInUnits(), 0.25f);

    // Free running for a while, then the transport starts in the middle of a bar.
    const auto input = sineInput (1000.0, 44100.0);
    rig.run (37, input);
    // Makes index 0 of the recording the sample at which the transport starts, which the bar
    // arithmetic below relies on.
    rig.out[0].clear();

    const double startPpq = 1.3;
    const juce::int64 startSample = rig.position;
    rig.beforeBlock = [&rig, startPpq, startSample] {
        // At 120 bpm a second is two beats, so the position advances by 2 / 44100 of a beat per
        // sample.
        rig.setTransport (120.0, 4, startPpq + (double) (rig.position - startSample) * 2.0 / 44100.0, true);
    };
    rig.runSeconds (8.5, input);

    // The first dip of each bar, as a position in the bar.
    const int bar = 88200;
    const int window = 45;
    // Beat 1.3 of 4 lies 28665 samples into the bar, so the first full bar starts at index 59535.
    const auto offset = (int) (startPpq / 4.0 * bar);
    std::vector<int> dips;
    // Looks at complete bars only, and in each at the first quarter, which is one LFO cycle of
    // 22050 samples and so holds one dip. On equal levels the earlier window wins.
    for (int barStart = bar - offset; barStart + bar <= (int) rig.out[0].size(); barStart += bar)
    {
        int best = -1;
        double lowest = 0.0;
        for (int i = barStart; i + window <= barStart + bar / 4; i += window)
            if (const auto level = peakOf (rig.out[0].data() + i, window); best < 0 || level < lowest)
            {
                best = i - barStart;
                lowest = level;
            }
        dips.push_back (best);
    }

    ASSERT_GE (dips.size(), 3u);
    // The first bar is not compared. The others may differ by one block plus one measuring window,
    // 557 samples.
    for (size_t k = 1; k < dips.size(); ++k)
        EXPECT_NEAR (dips[k], dips[1], 512 + window) << k;
}
