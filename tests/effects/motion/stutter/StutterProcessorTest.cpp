/*
 * Feeds StutterProcessor a bar-locked signal and checks which piece of the bar it cuts as a grain,
 * how it loops and fades it, and how it moves to another. Most tests first render a whole bar, so
 * there is recorded material to cut from, then change a parameter or request a position and render
 * again, because such changes show up only once a block has run. Sample positions count from the
 * start of the bar. The last two tests cover position requests from a second thread and a tempo
 * change without allocation in a block.
 */
#include "effects/motion/stutter/StutterProcessor.h"
#include "effects/motion/BarSyncedRig.h"
#include "support/AllocationCounter.h"
#include "support/AudioThreadRunner.h"
#include "support/SignalAnalysis.h"
#include "support/TempDataRoot.h"

#include <thread>

using namespace rivetta::test;

namespace
{
constexpr double rate = 44100.0;
// One bar of 4/4 at 120 bpm: 4 beats x 0.5 s x 44100 = 88200 samples. The expected positions and
// grain lengths below are fractions of it.
constexpr int bar = 88200;

class Stutter : public DataRootTest
{
protected:
    MidiParam& param (int index) { return *stutter.getParam (index); }

    // Writes to the parameter's value object directly, not through setValueInUnits as other tests
    // do.
    void setUnits (int index, float value) { param (index).getValueObject()->setValue (value); }

    StutterProcessor stutter;
};

// The value depends on the sample index alone, so both channels carry the same noise and a repeat
// in the output can come only from the grain loop.
const BarSyncedRig::Generator noise = [] (int, juce::int64 i) { return 0.5f * noiseAt (i); };
const BarSyncedRig::Generator silence = [] (int, juce::int64) { return 0.0f; };
} // namespace

TEST_F (Stutter, DeclaresItsEightEntriesInBarsAndSemitones)
{
    EXPECT_EQ (stutter.getName(), "Stutter");
    EXPECT_EQ (StutterProcessor::id, 49);
    ASSERT_EQ (stutter.getNumParams(), 8);

    const char* names[] = { "Enabled", "Mix", "Size", "Window", "Freq", "Move", "Position", "Fade" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (param (i).getName (100), juce::String (names[i])) << i;

    EXPECT_EQ (param (StutterProcessor::enabledIndex).getValueInUnits(), 1.0f);
    EXPECT_EQ (param (StutterProcessor::grainLengthIndex).getUnits(), "meas");
    EXPECT_FLOAT_EQ (param (StutterProcessor::grainLengthIndex).getValueInUnits(), 0.125f);
    EXPECT_EQ (param (StutterProcessor::grainWindowIndex).getUnits(), "meas");
    EXPECT_EQ (param (StutterProcessor::grainFreqIndex).getUnits(), "semis");
    EXPECT_EQ (param (StutterProcessor::grainFreqIndex).getValueInUnits(), 0.0f);
    EXPECT_EQ (param (StutterProcessor::grainMoveIndex).getUnits(), "meas");
    EXPECT_EQ (param (StutterProcessor::grainMoveIndex).getValueInUnits(), 0.0f);
}

TEST_F (Stutter, AnEighthBarGrainLoopsEvery11026Samples)
{
    BarSyncedRig rig (stutter, rate, 512);
    stutter.setGateMode (true);
    rig.render (bar, noise);

    // Takes effect in the render that follows, so getGrainStart is read after it. An eighth of a
    // bar is 11025 samples, and the grain holds one more.
    stutter.requestGrainPosition (22050);
    const auto out = rig.render (5 * 11026, noise);

    EXPECT_EQ (stutter.getGrainStart(), 22050);
    EXPECT_EQ (stutter.getGrain().getNumSamples(), 11026);

    // Three loops are compared with the loop after them. The highest index read is below 2000 + 4
    // x 11026 = 46104, inside the 55130 samples rendered.
    const size_t from = 2000, span = 3 * 11026;
    double worst = 0.0, off = 0.0;
    for (size_t i = from; i < from + span; ++i)
    {
        worst = std::max (worst, (double) std::abs (out[0][i] - out[0][i + 11026]));
        off = std::max (off, (double) std::abs (out[0][i] - out[0][i + 11025]));
    }
    EXPECT_LT (worst, 1.0e-4);
    EXPECT_GT (off, 0.1); // noise: only the grain's own length repeats
    EXPECT_GT (rmsOf (out[0], from, span), 0.1);
}

TEST_F (Stutter, AnOctaveUpCutsTwiceTheGrainAndKeepsTheLoopLength)
{
    for (const bool tone : { true, false })
    {
        StutterProcessor s;
        BarSyncedRig rig (s, rate, 512);
        s.setGateMode (true);
        const BarSyncedRig::Generator input = tone ? BarSyncedRig::Generator ([] (int, juce::int64 i) { return sineAt (1000.0, rate, i); }) : noise;

        rig.render (bar, input);
        s.getParam (StutterProcessor::grainFreqIndex)->setValueInUnits (12.0f);
        // Gives the processor blocks in which to cut the grain anew for the higher pitch before
        // its size is read.
        rig.render (2048, input);

        // Twice 11025 plus one. Read at double speed, 22051 samples last 11025.5 output samples,
        // which is the period the noise case looks for, while the tone case checks that 1000 Hz
        // has become 2000 Hz.
        EXPECT_EQ (s.getGrain().getNumSamples(), 22051);
        const auto out = rig.render (6 * 11026, input);

        if (tone)
            EXPECT_NEAR (zeroCrossingFrequency (out[0].data() + 2000, 4 * 11025, rate), 2000.0, 20.0);
        else
            EXPECT_NEAR (repeatPeriod (out[0], 2000, 2 * 11025, 11000, 11050), 11025.5, 1.0);
    }
}

TEST_F (Stutter, FadesMakeTriangularGrainsOrMillisecondEdges)
{
    BarSyncedRig rig (stutter, rate, 512);
    const BarSyncedRig::Generator dc = [] (int, juce::int64) { return 0.5f; };
    rig.render (bar, dc);

    param (StutterProcessor::fadeLengthIndex).setValueInUnits (100.0f);
    rig.render (512, dc);

    // Held as a reference across the next render, so the second group of checks sees the grain as
    // cut with the new fade.
    const auto& grain = stutter.getGrain();
    const auto n = grain.getNumSamples();
    ASSERT_EQ (n, 11026);
    EXPECT_EQ (grain.getSample (0, 0), 0.0f);
    EXPECT_EQ (grain.getSample (0, n - 1), 0.0f);
    // At 100 % the two ramps meet in the middle: sample 5513 has the full 0.5, and the quarter
    // points 2756 and 8269 have half of it.
    EXPECT_NEAR (grain.getSample (0, n / 2), 0.5f, 1.0e-3f);
    EXPECT_NEAR (grain.getSample (0, n / 4), 0.25f, 1.0e-3f);
    EXPECT_NEAR (grain.getSample (1, 3 * n / 4), 0.25f, 1.0e-3f);

    param (StutterProcessor::fadeLengthIndex).setValueInUnits (0.0f);
    rig.render (512, dc);

    EXPECT_EQ (grain.getSample (0, 0), 0.0f);
    // Even at zero a ramp of 44 samples, about 1 ms, remains: sample 22 has 22 / 44 of 0.5. The
    // end mirrors it, with n - 45 the last sample at full level.
    EXPECT_NEAR (grain.getSample (0, 22), 0.25f, 1.0e-6f);
    EXPECT_FLOAT_EQ (grain.getSample (0, 44), 0.5f);
    EXPECT_FLOAT_EQ (grain.getSample (0, n - 45), 0.5f);
    EXPECT_LT (grain.getSample (0, n - 44), 0.5f);
    EXPECT_EQ (grain.getSample (0, n - 1), 0.0f);
}

TEST_F (Stutter, GrainMoveWalksThroughTheBarByGrainLengths)
{
    struct Case
    {
        // In grain lengths per step: 1 moves the start on by 11025 samples, and -1 moves it back,
        // wrapping from 0 to 88200 - 11025 = 77175.
        float move;
        int expected[3];
    };

    for (const auto& c : { Case { 1.0f, { 11025, 22050, 33075 } }, Case { -1.0f, { 77175, 66150, 55125 } }, Case { 0.0f, { 0, 0, 0 } } })
    {
        StutterProcessor s;
        BarSyncedRig rig (s, rate, 512);
        rig.render (bar, noise);
        s.getParam (StutterProcessor::grainMoveIndex)->setValueInUnits (c.move);

        std::vector<int> starts;
        int last = s.getGrainStart();
        // Collects a start only when it differs from the last one seen, so a grain looping in
        // place adds nothing.
        const auto note = [&] {
            if (s.getGrainStart() != last)
                starts.push_back (last = s.getGrainStart());
        };
        rig.render (3 * 11026, noise, note);
        // Catches a move that the callback has not seen by the end of the render.
        note();

        // The zeros of the third case stand for no move at all. They are dropped, so with move 0
        // the list of starts has to be empty.
        std::vector<int> expected;
        for (const int e : c.expected)
            if (e != 0)
                expected.push_back (e);

        // Cuts off further moves but does not pad: too few moves still fail the comparison.
        starts.resize (juce::jmin (starts.size(), (size_t) 3));
        EXPECT_EQ (starts, expected) << "move " << c.move;
    }
}

TEST_F (Stutter, PositionsSnapToTheWindowGrid)
{
    BarSyncedRig rig (stutter, rate, 512);
    setUnits (StutterProcessor::grainWindowIndex, 0.25f); // 22050 samples
    rig.render (bar, noise);
    ASSERT_EQ (stutter.getGrainStart(), 0);

    // A position moves up to the next window only late in its own: 17419 of 22050 (0.79) still
    // goes back, 17861 (0.81) goes on. The last case rounds up to 88200, the end of the bar, and
    // wraps to 0.
    struct Case
    {
        int position, expected;
    };
    // the third lies inside the grain the second cut
    for (const auto& c : { Case { 22050 + 17861, 44100 }, Case { 22050 + 17419, 22050 }, Case { 22050 + 500, 22050 }, Case { 66150 + 21000, 0 } })
    {
        stutter.requestGrainPosition (c.position);
        rig.runBlock (noise);
        EXPECT_EQ (stutter.getGrainStart(), c.expected) << c.position;
        // The parameter follows the snapped start, not the requested position: a start of 44100
        // reads back as 0.5.
        EXPECT_NEAR (param (StutterProcessor::grainPositionIndex).getNormalisedValue(), (float) c.expected / (float) bar, 1.0e-6f);
    }

    // "Grain Position" asks for the same
    param (StutterProcessor::grainPositionIndex).setNormalisedValue (0.5f, true, 0.0);
    rig.runBlock (noise);
    EXPECT_EQ (stutter.getGrainStart(), 44100);
}

TEST_F (Stutter, ReplacingAPlayingGrainLeavesItsRestAsAFadingTail)
{
    BarSyncedRig rig (stutter, rate, 512);
    stutter.setGateMode (true);
    // half a bar of DC, then silence: the grain at 0 plays DC, one at 44100 silence
    const BarSyncedRig::Generator halfDc = [] (int, juce::int64 i) { return (i % bar) < bar / 2 ? 0.5f : 0.0f; };
    rig.render (bar, halfDc);
    stutter.requestGrainPosition (0);
    param (StutterProcessor::fadeLengthIndex).setValueInUnits (1.0f); // cut the grain at 0 now
    rig.render (11026, halfDc);
    // stop with the grain half played, far from its fades
    for (int b = 0; b < 100 && ! (stutter.getGrainReadPos() > 3000.0 && stutter.getGrainReadPos() < 6000.0); ++b)
        rig.runBlock (halfDc);
    ASSERT_EQ (stutter.getGrainStart(), 0);
    ASSERT_GT (stutter.getGrainReadPos(), 3000.0);
    ASSERT_LT (stutter.getGrainReadPos(), 6000.0);

    // Input and new grain are both silent from here, so whatever sounds in out is the tail of the
    // old grain.
    stutter.requestGrainPosition (44100);
    const auto out = rig.render (4096, silence);
    ASSERT_EQ (stutter.getGrainStart(), 44100);

    // 0 dB down to -100 dB over 2205 samples, linear in dB
    for (const int i : { 300, 735, 1102, 1470, 1800 })
        EXPECT_NEAR (toDb (out[0][(size_t) i] / 0.5), -100.0 * i / 2205.0, 0.5) << i;
    EXPECT_LT (peakOf (out[0].data() + 2205, 4096 - 2205), 1.0e-6f);
}

TEST_F (Stutter, TinyGrainsWindowsAndFadesStayInsideTheirBuffers)
{
    struct Case
    {
        const char* units;
        float length;
        // The length in samples, rounded up, plus one: 0.0226 ms is 0.997 samples and gives 2,
        // 1/256 of a bar is 344.5 and gives 346, and 1 ms is 44.1 and gives 46.
        int expectedGrain;
    };

    for (const auto& c : { Case { "ms", 0.0226f, 2 }, Case { "meas", 0.00390625f, 346 }, Case { "ms", 1.0f, 46 } })
    {
        StutterProcessor s;
        auto& length = *s.getParam (StutterProcessor::grainLengthIndex);
        // Has to come before the value is written, since it changes the unit that the value is
        // read in.
        if (juce::String (c.units) == "ms")
            length.setBeatQuantisation (0);
        length.getValueObject()->setValue (c.length);
        s.getParam (StutterProcessor::grainMoveIndex)->setValueInUnits (1.0f);
        s.getParam (StutterProcessor::fadeLengthIndex)->setValueInUnits (100.0f);

        auto& window = *s.getParam (StutterProcessor::grainWindowIndex);
        window.setBeatQuantisation (0);
        window.getValueObject()->setValue (0.01f);
        // 0.01 ms is less than one sample at 44100 Hz, yet the window is reported as one sample,
        // so the grid never has a step of zero.
        EXPECT_EQ (s.getWindowLengthSamples(), 1.0f);

        // Blocks of 17 samples are longer than the smallest grain, which loops several times
        // within a block, and shorter than the other two.
        BarSyncedRig rig (s, rate, 17);
        const auto out = rig.render (bar / 2, [] (int, juce::int64 i) { return 0.5f + 0.1f * noiseAt (i); });
        EXPECT_EQ (s.getGrain().getNumSamples(), c.expectedGrain) << c.length;

        for (const auto& channel : out)
            for (const auto x : channel)
                ASSERT_TRUE (std::isfinite (x));

        const auto& grain = s.getGrain();
        const auto n = grain.getNumSamples();
        EXPECT_EQ (grain.getSample (0, 0), 0.0f);
        EXPECT_EQ (grain.getSample (0, n - 1), 0.0f);
        // With two samples both are end points and both are 0, so there is no middle to check.
        if (n > 4)
            EXPECT_GT (grain.getSample (0, n / 2), 0.2f); // both ramps inside the grain, full in the middle
    }
}

TEST_F (Stutter, DynamicsKeepsUnityGainOnSilence)
{
    BarSyncedRig rig (stutter, rate, 512);
    stutter.setDynamicsMode (true);
    const auto out = rig.render (bar, silence);

    // Compared exactly: silence against silence must leave the gain at 1, and a NaN would fail
    // here too.
    EXPECT_EQ (stutter.getLevelGain(), 1.0f);
    for (const auto x : out[0])
        ASSERT_EQ (x, 0.0f);

    // a loud grain over quiet input comes down to the input's level
    rig.render (bar, noise);
    stutter.setGateMode (false);
    stutter.requestGrainPosition (44100);
    rig.render (bar / 4, noise);
    EXPECT_LT (stutter.getLevelGain(), 0.9f);
}

TEST_F (Stutter, GrainPositionsFromAnotherThreadWhileProcessing)
{
    BarSyncedRig rig (stutter, rate, 64);
    rig.render (bar, noise);

    std::atomic<bool> done { false };
    std::thread setter ([&] {
        // The fixed seed repeats the same positions on each run; only the timing against the
        // blocks varies.
        juce::Random r (7);
        for (int k = 0; k < 1000; ++k)
        {
            // Alternates the two ways to ask for a position, the direct request and the parameter.
            if (k % 2 == 0)
                stutter.requestGrainPosition (r.nextInt (bar));
            else
                param (StutterProcessor::grainPositionIndex).setValue (r.nextFloat());
            std::this_thread::yield();
        }
        done = true;
    });

    while (! done.load())
    {
        const auto out = rig.render (64, noise);
        for (const auto x : out[0])
            ASSERT_TRUE (std::isfinite (x));
    }

    setter.join();
}

// A tempo change gives the stutter a longer bar, and room for longer grains, made off the audio thread:
// the blocks that wait for it and the one that takes it up allocate nothing, engaged or not.
TEST_F (Stutter, ATempoChangeTakesUpTheLongerBarWithoutAllocatingInABlock)
{
    BarSyncedRig rig (stutter, rate, 512);
    AudioThreadRunner audio;
    long allocations = 0;
    // Runs n blocks on the audio runner's thread and adds up the allocations counted around each
    // one. The count covers runBlock alone, not the runner's own work.
    const auto blocks = [&] (int n) {
        audio.run ([&] {
            for (int b = 0; b < n; ++b)
            {
                const AllocationCounter::ScopedCount counter;
                rig.runBlock (noise);
                allocations += counter.count();
            }
        });
    };

    // engaged on a quarter-bar grain
    param (StutterProcessor::enabledIndex).setNormalisedValue (1.0f, true, 0.0);
    // 200 blocks are 102400 samples, more than one bar. Allocations made while warming up are
    // discarded by the reset after it.
    blocks (200);
    allocations = 0;
    EXPECT_EQ (stutter.getBar().getNumSamples(), bar);

    rig.bpm = 60.0;
    // The longer bar arrives at some later block, so single blocks are run until it shows. They
    // add to allocations as well, which puts the block that takes it up under the check.
    ASSERT_TRUE (pumpUntil ([&] {
        blocks (1);
        return stutter.getBar().getNumSamples() == 2 * bar;
    }));
    // 204800 samples, enough to pass through the new bar of 176400 once.
    blocks (400);
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (stutter.getGrain().getNumSamples(), 0);
    // The replaced bar has to be released too, leaving one buffer alive; this may take a while,
    // hence the polling.
    EXPECT_TRUE (pumpUntil ([&] { return stutter.getBarExchange().getNumBuffersAlive() == 1; }));
}
