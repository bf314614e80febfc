/*
 * Exercises the chorus through a rig that feeds it generated input block by block and records both
 * output channels. Impulses reveal where the delayed copy lands, and sines reveal clicks,
 * pass-through and the state of the LFO. Parameters are set before the run they should affect, and
 * the recorded output keeps growing from run to run unless a test clears it. The last tests read
 * the values published for the editor, once between runs and once while another thread is
 * processing.
 */
#include "effects/motion/ModulationRig.h"
#include "effects/motion/chorus/ChorusProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace rivetta::test;

namespace
{
using Rig = ModulationRig<ChorusProcessor>;

class Chorus : public DataRootTest
{
};

// Where the wet copy of each impulse of a train arrives (the centre of its interpolated pair), as a delay.
std::vector<double> delaysOfImpulseTrain (const std::vector<float>& out, int spacing, int first, int count)
{
    std::vector<double> delays;
    for (int k = 0; k < count; ++k)
    {
        const int at = first + k * spacing;
        double sum = 0.0, weighted = 0.0;
        // The search starts after the dry impulse and stops before the next one, so each window
        // holds only its own wet copy, provided the delay stays shorter than the spacing.
        for (int i = at + 1; i < at + spacing && i < (int) out.size(); ++i)
        {
            const double w = std::abs ((double) out[(size_t) i]);
            sum += w;
            // The average offset weighted by level recovers a fractional delay: levels 0.25 at 440
            // and 0.75 at 441 give 440.75.
            weighted += w * (i - at);
        }
        // A silent window yields no entry, which avoids dividing by zero but means the result can
        // be shorter than count.
        if (sum > 0.0)
            delays.push_back (weighted / sum);
    }
    return delays;
}
} // namespace

TEST_F (Chorus, NameIdAndEntries)
{
    Rig rig (44100.0, 512);
    EXPECT_EQ (rig.effect->getName(), "Chorus");
    EXPECT_EQ (rig.effect->effectId, 15);

    const juce::StringArray names { "Mix", "Freq", "Delay", "Depth", "Stereo" };
    ASSERT_EQ (rig.effect->getNumParams(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (rig.effect->getParam (i)->getName (20), names[i]) << i;

    EXPECT_FLOAT_EQ (rig.param (ChorusProcessor::delayIndex).getValueInUnits(), 25.0f);
    EXPECT_FLOAT_EQ (rig.param (ChorusProcessor::depthIndex).getValueInUnits(), 50.0f);
    EXPECT_EQ (rig.param (ChorusProcessor::freqIndex).getUnits(), "meas");
    // A quarter of a bar of 4/4 lasts 0.5 s at 120 bpm, so this default is a 2 Hz sweep.
    EXPECT_FLOAT_EQ (rig.param (ChorusProcessor::freqIndex).getValueInUnits(), 0.25f);
    EXPECT_TRUE (rig.effect->lfo.oscillator.stereo) << "stereo from the start";

    // Moving the switch sets the flag.
    rig.param (ChorusProcessor::stereoIndex).setValueInUnits (1.0f);
    pumpMessages (20);
    rig.param (ChorusProcessor::stereoIndex).setValueInUnits (0.0f);
    EXPECT_TRUE (pumpUntil ([&rig] { return ! rig.effect->lfo.oscillator.stereo; }));
}

TEST_F (Chorus, WithoutDepthAnImpulseComesBackOnceAtTheDelay)
{
    // The 25 ms default is 1102.5 samples at 44.1 kHz and is expected at the whole sample 1102;
    // the other two rates give whole numbers.
    for (const auto& [rate, expected] : { std::pair { 44100.0, 1102 }, std::pair { 48000.0, 1200 }, std::pair { 96000.0, 2400 } })
    {
        Rig rig (rate, 512);
        rig.param (ChorusProcessor::depthIndex).setValueInUnits (0.0f);
        // Sample 1031 lies inside the third block, away from a block edge.
        const int at = 2 * 512 + 7;
        rig.run (12, impulseAt (at));

        EXPECT_FLOAT_EQ (rig.out[0][(size_t) at], 0.7f) << rate;
        EXPECT_NEAR (rig.out[0][(size_t) (at + expected)], 0.7f, 1.0e-6f) << rate;
        EXPECT_NEAR (rig.out[1][(size_t) (at + expected)], 0.7f, 1.0e-6f) << rate;

        // Nothing else anywhere.
        double rest = energyOf (rig.out[0], 0, rig.out[0].size()) - 2.0 * 0.49;
        EXPECT_NEAR (rest, 0.0, 1.0e-6) << rate;
    }
}

TEST_F (Chorus, TheShortestDelayAtFullDepthSwingsButStaysPositive)
{
    Rig rig (44100.0, 256);
    rig.param (ChorusProcessor::delayIndex).setValueInUnits (10.0f);
    rig.param (ChorusProcessor::depthIndex).setValueInUnits (100.0f);
    rig.param (ChorusProcessor::freqIndex).setBeatQuantisation (0);
    rig.param (ChorusProcessor::freqIndex).setValueInUnits (2.0f);

    // The longest possible delay is 441 + 440 = 881 samples, so a spacing of 1024 keeps each wet
    // copy ahead of the next dry impulse.
    const int spacing = 1024;
    rig.run (4 * 44100 / 256, [spacing] (int, juce::int64 i) { return i % spacing == 0 ? 1.0f : 0.0f; });

    std::vector<float> wet (rig.out[0]);
    for (size_t i = 0; i < wet.size(); i += (size_t) spacing)
        wet[i] = 0.0f; // the dry impulses

    // The delay sweeps the centre of 441 samples by 440 x the LFO's -3 dB amplitude, and never below 1.
    const auto delays = delaysOfImpulseTrain (wet, spacing, 44100 / spacing * spacing, 100);
    ASSERT_FALSE (delays.empty());
    const auto [low, high] = std::minmax_element (delays.begin(), delays.end());
    EXPECT_GT (*low, 1.0);
    // At -3 dB the swing is about 311 samples each way, so a margin of 250 proves the sweep is
    // wide without depending on where impulses meet its extremes.
    EXPECT_LT (*low, 441.0 - 250.0);
    EXPECT_GT (*high, 441.0 + 250.0);
}

TEST_F (Chorus, SwitchedOffItPassesTheBlockAndHoldsTheLfo)
{
    Rig rig (44100.0, 512);
    rig.run (4, sineInput (440.0, 44100.0));
    const auto phase = rig.effect->lfo.oscillator.phase;

    rig.effect->enabledParam.setValueInUnits (0.0f);
    // Clearing empties only the record. The rig's sample count runs on, which is why the
    // comparison below reads the input from 4 * 512 onwards.
    rig.out[0].clear();
    rig.run (4, sineInput (440.0, 44100.0));

    EXPECT_EQ (rig.effect->lfo.oscillator.phase, phase);
    for (int i = 0; i < 4 * 512; ++i)
        ASSERT_EQ (rig.out[0][(size_t) i], sineInput (440.0, 44100.0) (0, 4 * 512 + i)) << i;
}

TEST_F (Chorus, ADelayChangeGlidesOverOneBlock)
{
    Rig rig (44100.0, 512);
    rig.param (ChorusProcessor::depthIndex).setValueInUnits (0.0f);
    // At 200 Hz the 25 ms and 35 ms delays are 5 and 7 whole cycles, so dry and wet are in phase
    // before and after the change and the steady slope is already the steepest the pair can reach.
    const auto input = sineInput (200.0, 44100.0);
    rig.run (40, input);

    auto largestStep = [&rig] (size_t from) {
        float step = 0.0f;
        for (size_t i = from + 1; i < rig.out[0].size(); ++i)
            step = std::max (step, std::abs (rig.out[0][i] - rig.out[0][i - 1]));
        return step;
    };
    // The first 20 blocks are left out, so the onset of the wet signal is not taken for the steady
    // state.
    const auto steady = largestStep (20 * 512);

    const auto from = rig.out[0].size();
    rig.param (ChorusProcessor::delayIndex).setValueInUnits (35.0f);
    rig.run (4, input);
    EXPECT_LE (largestStep (from), steady * 1.001f);
    EXPECT_NEAR (rig.effect->getCentreDelay(), 1543.0, 0.5);
}

TEST_F (Chorus, ABlockOfTwoSecondsFitsTheRing)
{
    Rig rig (44100.0, 512);
    // Two seconds in one call is far beyond the 512 samples the rig was prepared for, so the line
    // has to hold the whole block plus the 1102-sample delay.
    juce::AudioBuffer<float> huge (2, 88200);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 88200; ++i)
            huge.setSample (c, i, 0.5f * (float) std::sin (0.03 * i));

    juce::MidiBuffer midi;
    rig.effect->process (huge, midi);
    EXPECT_GE (rig.effect->getDelayLineLength(), 88200 + 1102);
    EXPECT_TRUE (std::isfinite (huge.getMagnitude (0, 88200)));
    EXPECT_LT (huge.getMagnitude (0, 88200), 1.5f);
}

TEST_F (Chorus, CorrectionBandwidthFollowsTheLfo)
{
    Rig rig (44100.0, 512);
    rig.run (2, sineInput (440.0, 44100.0));

    // 0.25 "meas" at 120 bpm is 2 Hz: 2 x 2 / 44100 x 8 x 256.
    EXPECT_NEAR (rig.effect->lfo.getFrequency(), 2.0f, 1.0e-4f);
    EXPECT_NEAR (rig.effect->getCorrectorRateFactor(), 0.1858f, 0.001f);
}

// What the editor's markers read: published once per block, nothing before the first.
TEST_F (Chorus, EachBlockPublishesTheDelayTheSweepAndTheLineLength)
{
    Rig rig (44100.0, 512);
    EXPECT_EQ (rig.effect->markers.lineLength.load(), 0);
    EXPECT_EQ (rig.effect->markers.centreDelay.load(), 0.0f);

    rig.param (ChorusProcessor::delayIndex).setValueInUnits (20.0f);
    rig.run (8, sineInput (200.0, 44100.0));

    EXPECT_EQ (rig.effect->getDelayLineLength(), 44100);
    EXPECT_NEAR (rig.effect->getCentreDelay(), 882.0, 0.5); // 20 ms
    // "Depth" 50 % of the 10 ms at the bottom of the range swings at most 220.5 samples either way
    const auto offset = rig.effect->getModulationOffset();
    // Half of 10 ms at 44.1 kHz is 0.5 x 441 = 220.5 samples.
    EXPECT_LE (std::abs (offset), 220.5 + 1.0e-3);

    rig.param (ChorusProcessor::depthIndex).setValueInUnits (0.0f);
    rig.run (2, sineInput (200.0, 44100.0));
    EXPECT_NEAR (rig.effect->getModulationOffset(), 0.0, 1.0e-9);
}

// The editor reads the markers on the message thread while the audio thread writes them.
TEST_F (Chorus, TheMarkersCanBeReadWhileBlocksRun)
{
    Rig rig (44100.0, 256);
    rig.param (ChorusProcessor::delayIndex).setValueInUnits (20.0f);

    std::atomic<bool> finished { false };
    // The thread borrows the rig and the flag by reference, so it must be joined before either
    // goes out of scope.
    std::thread audio ([&rig, &finished] {
        rig.run (400, sineInput (300.0, 44100.0));
        finished = true;
    });

    int reads = 0;
    bool sane = true;
    while (! finished)
    {
        const auto length = rig.effect->getDelayLineLength();
        const auto centre = rig.effect->getCentreDelay();
        const auto offset = rig.effect->getModulationOffset();
        // Each marker may only show its value from before the first block or a valid published
        // one. The three loads are checked separately, because a block may finish between them.
        // Results are gathered in one flag and asserted after the join.
        sane = sane && (length == 0 || length == 44100) && (centre == 0.0 || std::abs (centre - 882.0) < 0.5) && std::abs (offset) <= 221.0;
        ++reads;
    }
    audio.join();

    EXPECT_TRUE (sane);
    // Guards against the audio thread finishing before a single read took place.
    EXPECT_GT (reads, 0);
    EXPECT_EQ (rig.effect->getDelayLineLength(), 44100);
}
