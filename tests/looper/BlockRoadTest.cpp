/*
 * Plays the whole looper block by block through a LooperDriver and checks its output samples, its
 * clips, its head positions and its count of allocations. A test builds a driver, fills or records
 * a clip on a track, sets parameters as a press or a host would, and runs blocks, after which it
 * reads the track's node, its clip and its shifter. The driver is the one state the fixture's
 * helpers share. Work that a block posts for the message thread takes effect when the dispatcher
 * is drained, so a test that depends on it drains between blocks, and a recorded take also has to
 * wait for its helper.
 */
#include "support/AllocationCounter.h"
#include "support/AudioThreadRunner.h"
#include "support/LooperDriver.h"
#include "support/WavFixtures.h"

#include "dsp/BarPhase.h"
#include "effects/BuiltInCatalogue.h"
#include "effects/tone/gain/GainProcessor.h"
#include "fxchain/EffectsHost.h"
#include "framework/ParameterAutomator.h"
#include "platform/Clock.h"
#include "framework/MidiMapEntry.h"
#include "looper/SamplePlayerEffectsHost.h"

#include <cmath>
#include <thread>

using namespace rivetta::test;
using P = RivettaProcessor;
using T = SamplePlayer;

namespace
{
// At 120 BPM and 44100 samples a second a bar is 88200 samples and a block is 512, so a bar is
// about 172.3 blocks and never ends on a block edge. Integer divisions below round down: 2 * bar /
// block is 344 blocks, or 176128 samples, 272 short of two bars.
constexpr int bar = LooperDriver::bar;
constexpr int block = LooperDriver::block;

// The phase comes from the absolute sample number, so consecutive blocks join without a step and a
// test can work out again what was fed at any sample. The rate is fixed at 44100, whatever rate
// the driver runs at; 441 Hz therefore repeats every 100 samples.
float sineAt (juce::int64 sample, double hz = 441.0, float level = 0.3f)
{
    return level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) sample / 44100.0);
}

class BlockRoadTest : public DataRootTest
{
protected:
    // Assigning a new driver builds it before the old one is destroyed. Tests that use several
    // drivers therefore reset the pointer first, so that two processors never exist at once;
    // TearDown covers a test that a failed ASSERT leaves early.
    void makeDriver (bool scriptedHost = false) { driver = std::make_unique<LooperDriver> (scriptedHost); }

    void TearDown() override { driver.reset(); }

    RivettaProcessor& proc() { return *driver->processor; }
    SamplePlayer& track (int i) { return driver->track (i); }

    // A playing two-bar loop on the track.
    void playLoop (SamplePlayer& t, const std::function<float (int, int)>& sample)
    {
        // The clip has to be there before the launch, and its length of two bars has to agree with
        // the synced length of 2 measures, so that the loop runs at its own tempo at 120 BPM.
        // launchAt starts it at once, without waiting for a bar line as a press does.
        LooperDriver::fillClip (t, 2 * bar, sample);
        t.setLooping (true);
        t.setValueOf (T::syncedLengthIndex, 2.0f);
        t.launchAt (0, 1.0f);
    }

    // The transport's place within its bar in samples, from 0 up to bar: half a bar gives 44100.
    // It is read from the shared play head, so after runBlock it is the position that block left
    // there.
    double barPosition() const
    {
        const auto pos = driver->shared->playHead.getPosition();
        return getBarPhase (pos) * (double) bar;
    }

    // Runs blocks until the condition holds; answers whether it did within the limit.
    template <typename Condition>
    bool runUntil (Condition&& condition, int maxBlocks, const std::function<float (int, juce::int64)>& input = {})
    {
        for (int i = 0; i < maxBlocks; ++i)
        {
            // The condition is looked at before each block, so one that already holds runs none,
            // and once more after the loop, so that what the last permitted block brought about
            // still counts.
            if (condition())
                return true;

            driver->runBlock (input);
            driver->drain();
        }

        return condition();
    }

    bool waitForHelper (SamplePlayer& t)
    {
        // The completion of a take is posted to the dispatcher, so it is drained on every turn of
        // the wait. The answer is false if the helper is still running when pumpUntil gives up,
        // which is why callers assert it.
        return pumpUntil ([&] {
            PostedCallDispatcher::getInstance().drain();
            return ! t.isRecordHelperRunning();
        });
    }

    static bool allFinite (const juce::AudioBuffer<float>& b)
    {
        // One NaN or infinity in the output tends to spread through every later sum and filter, so
        // each sample is looked at rather than a peak, whose comparisons can pass over a NaN.
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;

        return true;
    }

    std::unique_ptr<LooperDriver> driver;
};
} // namespace

//==============================================================================
TEST_F (BlockRoadTest, OutputIsTheLoopsSumPlusTheThruInputAndRecordingTakesTheLiveInput)
{
    auto loopSample = [] (int c, int i) { return (c == 0 ? 0.2f : -0.1f) * std::sin ((float) i * 0.01f); };
    auto input = [] (int c, juce::int64 i) { return c == 0 ? sineAt (i) : 0.5f * sineAt (i, 882.0); };
    constexpr int blocks = 40;

    // track 0 alone
    std::vector<std::vector<float>> alone;
    // The first run keeps track 0's own blocks as the reference. The second run repeats it with a
    // recording track beside it and compares bit for bit, so any influence of the recorder on its
    // neighbour shows as a difference.
    makeDriver();
    playLoop (track (0), loopSample);

    for (int b = 0; b < blocks; ++b)
    {
        driver->runBlock (input);
        alone.emplace_back (track (0).node.buffer.getReadPointer (0), track (0).node.buffer.getReadPointer (0) + block);
    }

    driver.reset();

    // track 0 with a recording track beside it
    makeDriver();
    proc().getParam (P::thruVolumeIndex)->setValueInUnits (0.0f);
    playLoop (track (0), loopSample);
    driver->hostSets (P::recNewLoopIndex, 1.0f);
    ASSERT_EQ (proc().getNumTracks(), 2);
    auto& recorder = track (1);
    ASSERT_TRUE (recorder.isRecording());
    const auto start = recorder.getRecordStart();
    // Taken after recording has begun, so it is the number of the first input sample the take
    // receives. Clip sample start + i must then equal input sample firstSample + i.
    const auto firstSample = driver->samplesRun;

    for (int b = 0; b < blocks; ++b)
    {
        driver->runBlock (input);

        const auto* mine = track (0).node.buffer.getReadPointer (0);

        for (int i = 0; i < block; ++i)
            ASSERT_EQ (mine[i], alone[(size_t) b][(size_t) i]) << "block " << b << " sample " << i;

        // output = Loops(sum of tracks) + Thru(input), through the processor's own output node
        const auto loopsGain = proc().loopsNode.getLeftGain();
        const auto thruGain = proc().thruNode.getLeftGain();
        const auto outGain = proc().node.getLeftGain();

        // The first blocks are left out because the nodes' gains are still ramping there, while
        // the getters give one value for the whole block. A step of 37 samples spreads the checks
        // over the block; the tolerance allows for rounding in the three multiplications and the
        // sums.
        if (b > 10)
            for (int i = 0; i < block; i += 37)
                ASSERT_NEAR (driver->out.getSample (0, i),
                             outGain * (loopsGain * (mine[i] + recorder.node.buffer.getSample (0, i)) + thruGain * driver->in.getSample (0, i)),
                             1e-4f);
    }

    // the clip holds exactly the blocks fed since the record start
    const auto clip = recorder.getClip().getContent();
    ASSERT_GE (clip.getNumSamples(), start + blocks * block);

    // 40 blocks of 512 make 20480 samples. They are compared for equality and on both channels,
    // with a different signal on each, so a gain on the recording path, a swapped channel or a
    // shift by one sample would fail.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blocks * block; ++i)
            ASSERT_EQ (clip.getSample (c, start + i), input (c, firstSample + i)) << c << " " << i;
}

TEST_F (BlockRoadTest, OneChannelBlockHearsBothSidesOfTheLoopsAndKeepsChannelOneLevels)
{
    // The loop is 0.25 on the left and 0.5 on the right, so a mono output that took one side alone
    // would differ from their mean. The stereo blocks run first to give channel one levels that
    // are not zero, as otherwise the later comparison would prove nothing.
    makeDriver();
    proc().getParam (P::thruVolumeIndex)->setValueInUnits (0.0f);
    playLoop (track (0), [] (int c, int) { return c == 0 ? 0.25f : 0.5f; });
    driver->runBlocks (12, [] (int c, juce::int64) { return c == 0 ? 0.1f : 0.3f; });

    const auto inOne = proc().getInputLevel (1), outOne = proc().getOutputLevel (1);
    ASSERT_GT (inOne, 0.0f);

    // From here the driver hands over blocks with one channel. The meters of channel one must keep
    // the values of the last stereo block, neither falling to zero nor following the new input of
    // 0.1.
    driver->channels = 1;
    driver->runBlocks (3, [] (int, juce::int64) { return 0.1f; });

    EXPECT_EQ (proc().getInputLevel (1), inOne);
    EXPECT_EQ (proc().getOutputLevel (1), outOne);

    // (L + R) / 2 of the loop: a mono bus hears a loop panned hard to either side
    const auto& loop = track (0).node.buffer;
    const auto expected = proc().node.getLeftGain()
                          * (proc().loopsNode.getLeftGain() * 0.5f * (loop.getSample (0, 100) + loop.getSample (1, 100))
                             + proc().thruNode.getLeftGain() * 0.1f);
    EXPECT_NEAR (driver->out.getSample (0, 100), expected, 1e-5f);
}

//==============================================================================
TEST_F (BlockRoadTest, LoopRecordingFinishesOneSixteenthBarLateAndFoldsToWholeBars)
{
    makeDriver();
    auto& t = track (0);

    // into the middle of a bar
    driver->runBlocks (90);
    // 90 blocks are 46080 samples, about 0.52 of a bar. Starting well inside the bar makes the
    // clip's start offset and the bar line different places, so mixing them up would be noticed.
    ASSERT_GT (barPosition(), 0.3 * bar);

    t.startRecording();
    const auto s = t.getRecordStart();
    const auto takeStart = driver->samplesRun;
    // Ones for the first 4096 samples of the take, then silence. The silent end adds nothing where
    // it is folded over the beginning, so the clip shows the fade-in of the beginning by itself.
    auto input = [takeStart] (int, juce::int64 i) { return i - takeStart < 4096 ? 1.0f : 0.0f; };

    // 344 blocks fall 272 samples short of two bars, so one more is added: 345 blocks are 176640
    // samples, just past the two bars the clip must end up with.
    const auto blocksForTwoBars = 2 * bar / block + 1;
    for (int b = 0; b < blocksForTwoBars; ++b)
        driver->runBlock (input);

    t.stopRecording();
    EXPECT_EQ (t.getState(), 8);

    // The place in the bar where the take must end, a sixteenth of a bar (5512.5 samples) past its
    // start. For a start at 46080 it is 51592.5; a start in the last sixteenth wraps into the next
    // bar, so 87000 gives 4312.5.
    const auto G = std::fmod ((double) s + bar / 16.0, (double) bar);
    double previousPosition = -1.0;
    int blocksToFinish = 0;

    // The limit of two bars keeps a take that never ends from hanging the test; the assertion
    // after the loop then reports it.
    while (t.isRecording() && blocksToFinish < 2 * bar / block)
    {
        previousPosition = barPosition();
        driver->runBlock (input);
        ++blocksToFinish;
    }

    ASSERT_FALSE (t.isRecording());
    // the position seen by the finishing block reached G; the block before had not
    const auto finishing = barPosition();
    EXPECT_GE (finishing, G - 1.0);
    EXPECT_LE (finishing, G + block + 1.0);
    // The block before must still lie short of G. If the bar wrapped between the two blocks, the
    // earlier position is the larger number, so a bar is taken off it: 88000 followed by 300
    // counts as -200.
    EXPECT_LT (previousPosition < finishing ? previousPosition : previousPosition - bar, G);

    ASSERT_TRUE (waitForHelper (t));
    driver->drain();

    const auto clip = t.getClip().getContent();
    ASSERT_EQ (clip.getNumSamples(), 2 * bar);
    // The input was 1 from the first sample of the take, so these values are the fade itself: 0 at
    // the start, 0.5 after 1378 samples and 1 after 2756, which is a straight line over a
    // thirty-second of a bar. At 4096 the input has fallen silent.
    EXPECT_FLOAT_EQ (clip.getSample (0, s), 0.0f);
    EXPECT_NEAR (clip.getSample (0, s + 1378), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (clip.getSample (1, s + 2756), 1.0f);
    EXPECT_FLOAT_EQ (clip.getSample (0, s + 4096), 0.0f);

    EXPECT_FLOAT_EQ (t.valueOf (T::tempoIndex), 1.0f);
    EXPECT_FLOAT_EQ (t.valueOf (T::pitchIndex), 0.0f);
    EXPECT_FLOAT_EQ (t.valueOf (T::syncedLengthIndex), 2.0f);
    EXPECT_EQ (t.getPlayMode(), 0);
    EXPECT_FALSE (t.isFinishPending());
}

// Wherever in the bar a take starts, it ends within a bar of the stop: also where a sixteenth of a bar
// past its start falls in the last block of a bar.
TEST_F (BlockRoadTest, StoppedTakeEndsWithinABarWhereverItStarted)
{
    // 161 blocks are 82432 samples, and 5512.5 more make 87944.5, inside the last 512 samples of
    // the bar. A block can step over such a target and wrap to the next bar without ever reading a
    // position at or past it. The neighbours cover a record start that lies a block or so from the
    // transport's position.
    for (const int blocksIntoTheBar : { 3, 90, 160, 161, 162, 163, 171 })
    {
        makeDriver();
        auto& t = track (0);
        driver->runBlocks (blocksIntoTheBar);

        t.startRecording();
        driver->runBlocks (bar / block + 2);
        t.stopRecording();

        int blocks = 0;
        // The loop allows eight bars although the take may need only one, so that a late end is
        // reported as a number of blocks instead of being cut off at the limit.
        while (t.isRecording() && blocks < 8 * bar / block)
        {
            driver->runBlock();
            ++blocks;
        }

        EXPECT_FALSE (t.isRecording()) << blocksIntoTheBar;
        EXPECT_LE (blocks, bar / block + 2) << blocksIntoTheBar;
        ASSERT_TRUE (waitForHelper (t));
        driver->drain();
        driver.reset();
    }
}

// A loop started by a press enters on the sample its bar line falls in, and the transport's steps are
// not whole samples: the head still stays within half a sample of the transport's place in the loop.
TEST_F (BlockRoadTest, PressedLoopStaysWithinHalfASampleOfTheBar)
{
    makeDriver();
    auto& t = track (0);
    LooperDriver::fillClip (t, 2 * bar, [] (int, int i) { return sineAt (i); });
    t.setLooping (true);
    t.setValueOf (T::syncedLengthIndex, 2.0f);
    // 37 blocks put the transport at 18944 samples, well inside the bar, so the press has to wait
    // for the next bar line and the entrance falls inside a block and not on its edge.
    driver->runBlocks (37);
    driver->hostSets (P::playCurrentLoopIndex, 1.0f);
    ASSERT_TRUE (runUntil ([&] { return t.getPlayingFlag(); }, 2 * bar / block));

    double worst = 0.0;
    for (int b = 0; b < 40 * bar / block; ++b)
    {
        driver->runBlock();
        const auto ppq = driver->shared->playHead.getPpqPosition();
        // Eight quarter notes are the two bars of the loop. At ppq 9 the remainder is 1, an eighth
        // of the loop, so the head is expected at sample 22050.
        const auto expected = std::fmod (ppq, 8.0) / 8.0 * 2.0 * bar;
        // Adding two loop lengths keeps the argument of fmod positive. The next line takes the
        // shorter way round the loop, so a head at sample 176399.8 with 0 expected counts as 0.2
        // and not as nearly two bars.
        auto d = std::fmod (t.getShifter().getExactReadPosition() - expected + 4.0 * bar, 2.0 * bar);
        d = juce::jmin (d, 2.0 * bar - d);
        worst = juce::jmax (worst, b > 2 ? d : 0.0);
    }

    EXPECT_LE (worst, 0.5 + 1.0e-3);
}

TEST_F (BlockRoadTest, FinishedLoopStartsInPhaseWithTheBar)
{
    makeDriver();
    auto& t = track (0);
    driver->runBlocks (10);
    t.startRecording();
    // 344 blocks are slightly less than two bars. The take goes on for a sixteenth of a bar after
    // the stop, and rounding to whole bars then gives two.
    driver->runBlocks (2 * bar / block, [] (int, juce::int64) { return 0.1f; });
    t.stopRecording();
    ASSERT_TRUE (runUntil ([&] { return ! t.isRecording(); }, 100));

    ASSERT_TRUE (waitForHelper (t));
    driver->drain();
    ASSERT_EQ (t.getClipLength(), 2 * bar);

    // the completion handled at half a bar
    driver->resetSharedHead (120.0, 2.0, true);
    // The completion is called by hand once more, with the transport moved to ppq 2, which is half
    // a bar or 44100 samples. A loop that started from its first sample would be half a bar out of
    // phase; the right one is at 44100 + 512 after one block.
    t.onRecordingFinished();

    ASSERT_TRUE (t.getPlayingFlag());
    driver->runBlock();
    EXPECT_NEAR (t.getShifter().getReadPosition(), 44100.0f + (float) block, 2.0f);
}

TEST_F (BlockRoadTest, TakeStartedInTheFirstBlockOfABarGetsTwoBars)
{
    makeDriver();
    auto& t = track (0);
    driver->runBlocks (1);
    ASSERT_LT (barPosition(), 2.0 * block);

    t.startRecording();
    // The record start can lie slightly behind the transport's position. Here that carries it back
    // over the bar line, into the last 1024 samples of the bar, and the take must still come out
    // as two bars and not gain or lose one.
    EXPECT_GT (t.getRecordStart(), bar - 2 * block);
    driver->runBlocks (2 * bar / block, [] (int, juce::int64) { return 0.1f; });
    t.stopRecording();
    ASSERT_TRUE (runUntil ([&] { return ! t.isRecording(); }, 100));
    ASSERT_TRUE (waitForHelper (t));

    EXPECT_EQ (t.getClip().getNumSamples(), 2 * bar);
}

TEST_F (BlockRoadTest, TakeStoppedInItsFirstBarRunsNoHelperAndStaysFinite)
{
    makeDriver();
    auto& t = track (0);
    driver->runBlocks (3);
    t.startRecording();
    driver->runBlocks (3, [] (int, juce::int64) { return 0.2f; });
    t.stopRecording();
    // it ends 1/16 bar after its start: less than half a bar, so no whole bar
    ASSERT_TRUE (runUntil ([&] { return ! t.isRecording(); }, 20));

    EXPECT_FALSE (t.isRecordHelperRunning());
    EXPECT_EQ (t.getLoopPoint (0).getValueInUnits(), 0.0f);
    EXPECT_EQ (t.getLoopPoint (1).getValueInUnits(), 1.0f);

    for (int b = 0; b < 20; ++b)
    {
        driver->runBlock ([] (int, juce::int64) { return 0.2f; });
        driver->drain();
        ASSERT_TRUE (allFinite (driver->out));
        ASSERT_TRUE (allFinite (t.node.buffer));
    }

    // A take that rounds to no whole bars must not reach a tempo or length calculation as a
    // divisor; a division by zero there would leave an infinity or a NaN in one of the track's
    // parameters.
    for (int i = 0; i < t.getNumParams(); ++i)
        EXPECT_TRUE (std::isfinite (t.valueOf (i))) << i;
}

//==============================================================================
TEST_F (BlockRoadTest, StackDecayScalesTheOldLoopUnderTheNewInput)
{
    const struct
    {
        // The old loop is 0.5 and the new input 0.25. Decay 0 drops the old loop and leaves 0.25,
        // decay 1 keeps it whole and gives 0.25 + 0.5 = 0.75, and decay 5 must be limited to 1 and
        // give the same 0.75.
        float decay, expected;
    } cases[] = { { 0.0f, 0.25f }, { 1.0f, 0.75f }, { 5.0f, 0.75f } };

    for (const auto& c : cases)
    {
        makeDriver();
        auto& t = track (0);
        playLoop (t, [] (int, int) { return 0.5f; });
        driver->runBlocks (2);

        t.setValueOf (T::stackDecayIndex, c.decay);
        t.setStacking (true);
        // Read before the blocks run, so it is where the stacking begins to write. The 8 blocks
        // cover 4096 samples from here, enough for the furthest offset checked; the remainder
        // keeps the index inside the clip if the write head wraps.
        const auto from = (int) t.getShifter().getWritePosition();
        driver->runBlocks (8, [] (int, juce::int64) { return 0.25f; });

        const auto clip = t.getClip().getContent();
        for (int offset : { 1200, 2000, 3000 })
            EXPECT_NEAR (clip.getSample (0, (from + offset) % clip.getNumSamples()), c.expected, 1e-5f)
                << "decay " << c.decay << " at " << offset;

        // Stacking fades in, and 500 samples after its start the fade is about half way. The input
        // then counts half and the decay has half its effect: decay 0 gives 0.125 + 0.25 = 0.375,
        // decay 1 gives 0.125 + 0.5 = 0.625.
        EXPECT_NEAR (clip.getSample (1, (from + 500) % clip.getNumSamples()), 0.25f * 0.5f + 0.5f * (1.0f - 0.5f * (1.0f - juce::jlimit (0.0f, 1.0f, c.decay))), 0.01f);
        driver.reset();
    }
}

TEST_F (BlockRoadTest, DoubleTapStartsAndEndsStacking)
{
    makeDriver();
    auto& t = track (0);
    playLoop (t, [] (int, int) { return 0.5f; });
    driver->runBlocks (2);
    ASSERT_EQ (t.getState(), 3);

    auto& launch = *t.getParam (T::launchIndex);
    // Injected time makes the gap between two taps exact, however slowly the test runs.
    const Clock::ScopedInjectedTime clock (100000);

    auto tap = [&] (float key) {
        launch.setNormalisedValue (1.0f, true, key);
        launch.setNormalisedValue (0.0f, true, key + 1.0);
    };

    // The first pair of taps falls in two different blocks, 150 apart on the clock. The second
    // pair further down falls in one block, at samples 10 and 300, with the clock standing still,
    // so the gap has to come from the sample positions there.
    tap (10.0f);
    driver->runBlock();
    Clock::advance (150);
    tap (20.0f);
    driver->runBlock();
    // The block only posts the change of stacking, the drain carries it out, and the next block
    // takes it up. The state read before that last block could still be the old one.
    driver->drain();
    driver->runBlock();
    EXPECT_EQ (t.getState(), 6);

    Clock::advance (1000);
    tap (10.0f);
    tap (300.0f);
    driver->runBlock();
    driver->drain();
    driver->runBlock();
    EXPECT_EQ (t.getState(), 3);
}

TEST_F (BlockRoadTest, StackAskedForDuringARecordingWaitsForTheHelper)
{
    makeDriver();
    auto& t = track (0);
    driver->runBlocks (10);
    t.startRecording();
    driver->runBlocks (2 * bar / block, [] (int, juce::int64) { return 0.1f; });
    t.setStacking (true);
    // The request is kept but not acted on: the track must not stack into a clip that is still
    // being recorded, nor while the helper is working on it. State 6, the one a double tap leads
    // to, may appear only after both.
    EXPECT_FALSE (t.isStacking());
    t.stopRecording();

    bool sawHelper = false;

    for (int b = 0; b < 200 && (t.isRecording() || t.isRecordHelperRunning()); ++b)
    {
        driver->runBlock();
        sawHelper = sawHelper || t.isRecordHelperRunning();

        if (t.isRecordHelperRunning())
            EXPECT_NE (t.getState(), 6);
    }

    ASSERT_TRUE (waitForHelper (t));
    driver->drain();
    driver->runBlock();
    EXPECT_EQ (t.getState(), 6);
    juce::ignoreUnused (sawHelper);
}

TEST_F (BlockRoadTest, HoldingLaunchClearsTheTrackOnce)
{
    makeDriver();
    auto& t = track (0);
    playLoop (t, [] (int, int) { return 0.5f; });
    driver->runBlocks (2);
    ASSERT_EQ (t.getPlayMode(), 0);

    const Clock::ScopedInjectedTime clock (500000);
    t.getParam (T::launchIndex)->setNormalisedValue (1.0f, true, 5.0);
    driver->runBlock();
    driver->drain();

    Clock::advance (1500);
    driver->runBlock();
    driver->drain();
    EXPECT_GT (t.getClipLength(), 0) << "not held long enough";

    // These blocks run without a drain, so whatever each of them posts stays pending and can be
    // counted. A hold that posted its clear on every block past the limit would leave more than
    // one call here. The times held are 2100, 2200 and 2300.
    for (int step : { 600, 100, 100 })
    {
        Clock::advance (step);
        driver->runBlock();
    }

    EXPECT_EQ (PostedCallDispatcher::getInstance().getNumPending(), 1) << "one clear for one hold";
    driver->drain();
    EXPECT_EQ (t.getClipLength(), 0);
    EXPECT_EQ (t.getParam (T::launchIndex)->getValueInUnits(), 0.0f);
}

//==============================================================================
TEST_F (BlockRoadTest, StoppedTransportKeepsPressesUntilItRuns)
{
    makeDriver (true);
    driver->host.info.setIsPlaying (false);
    auto& t = track (0);
    playLoop (t, [] (int, int) { return 0.5f; });
    t.stop();
    // Without this the release of the loop stopped just before could still sound, and the silence
    // checked below would not show whether the press was held back.
    t.getEnvelope().reset();
    driver->runBlocks (3);

    t.getParam (T::launchIndex)->setNormalisedValue (1.0f, true, 0.0);

    for (int b = 0; b < 5; ++b)
    {
        driver->runBlock();
        driver->drain();
        EXPECT_EQ (t.node.buffer.getMagnitude (0, 0, block), 0.0f);
    }

    // The press must stay in the parameter's list while the transport stands, not be used up and
    // forgotten. The first block with the transport running takes it out and acts on it.
    EXPECT_EQ (t.getParam (T::launchIndex)->getValueObject()->getNumSnapshots(), 1);
    EXPECT_FALSE (t.getWantPlay());

    driver->host.info.setIsPlaying (true);
    driver->runBlock();
    EXPECT_EQ (t.getParam (T::launchIndex)->getValueObject()->getNumSnapshots(), 0);
    EXPECT_TRUE (t.getWantPlay());
}

TEST_F (BlockRoadTest, APressWhoseListAnotherThreadHoldsWaitsForTheNextBlockNotForTheLock)
{
    makeDriver();
    auto& t = track (0);
    playLoop (t, [] (int, int) { return 0.5f; });
    t.stop();
    driver->runBlocks (3);
    ASSERT_FALSE (t.getWantPlay());

    auto* launch = t.getParam (T::launchIndex)->getValueObject();
    t.getParam (T::launchIndex)->setNormalisedValue (1.0f, true, 0.0);
    ASSERT_EQ (launch->getNumSnapshots(), 1);

    // another thread (a screen adding a press) holds the list through two blocks
    juce::WaitableEvent held, release;
    std::thread holder ([&] {
        const juce::ScopedLock sl (launch->getSnapshotLock());
        held.signal();
        // The limit turns a failure into a result. If a block did wait for the lock, the holder
        // would let go after ten seconds, the block would then take the press, and the two checks
        // after the blocks would fail instead of the test hanging.
        release.wait (10000);
    });
    EXPECT_TRUE (held.wait (5000)); // not ASSERT: the holder must be joined

    driver->runBlocks (2);
    EXPECT_FALSE (t.getWantPlay());
    EXPECT_EQ (launch->getNumSnapshots(), 1) << "the press stays in the list";

    release.signal();
    holder.join();
    driver->runBlock();
    EXPECT_EQ (launch->getNumSnapshots(), 0);
    EXPECT_TRUE (t.getWantPlay());
}

TEST_F (BlockRoadTest, TrackPassesEveryMidiEventOfTheBlock)
{
    makeDriver();
    auto& t = track (0);
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    juce::MidiBuffer midi;

    // The positions include the first and last sample of the block and the neighbours 99 and 100,
    // where a block processed in parts could lose an event or pass it twice.
    for (int position : { 0, 99, 100, 300, 511 })
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), position);

    t.processBlock (buffer, midi);

    juce::Array<int> positions;
    for (const auto m : midi)
        positions.add (m.samplePosition);

    EXPECT_EQ (positions, juce::Array<int> ({ 0, 99, 100, 300, 511 }));
}

TEST_F (BlockRoadTest, TrackAutomationAndLearnStepOncePerBlock)
{
    makeDriver();
    auto& t = track (0);

    auto& pan = *t.getParam (T::panIndex);
    auto* automator = pan.getOrCreateAutomator();
    automator->getDepth()->setValue (100.0f);
    automator->getRate()->setValue (1.0f);
    automator->setActive (true);

    auto& mute = *t.getParam (T::muteIndex);
    mute.setLearnButtonMode (1);
    mute.addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, 1.0f), {}));

    std::vector<float> values;
    const int blocksPerSecond = 44100 / block;

    for (int b = 0; b < 5 * blocksPerSecond; ++b)
    {
        driver->runBlock();
        values.push_back (pan.getNormalisedValue());
    }

    // 1 measure at 120 BPM is two seconds: half a period later the value is far off, a period later close
    double diffOneSecond = 0.0, diffTwoSeconds = 0.0;
    // 86 blocks are close to a second. An automator stepped twice in a block would have a period
    // of one second instead of two: the values a second apart would then be nearly equal and the
    // first check below would fail.
    const auto second = (size_t) (44100.0 / block);

    for (size_t i = values.size() / 4; i + 2 * second < values.size(); ++i)
    {
        diffOneSecond = std::max (diffOneSecond, (double) std::abs (values[i + second] - values[i]));
        diffTwoSeconds = std::max (diffTwoSeconds, (double) std::abs (values[i + 2 * second] - values[i]));
    }

    EXPECT_GT (diffOneSecond, 0.3);
    EXPECT_LT (diffTwoSeconds, 0.1);

    // Each note-on flips the button, so handling the same event twice in a block would bring it
    // back to the value it had, and the difference looked for here would be gone.
    const auto before = mute.getValueInUnits();
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 10);
    driver->runBlock ({}, &note);
    EXPECT_NE (mute.getValueInUnits(), before) << "one flip per note-on, not two";
}

// The track's chain runs over the track's own block and learns from the block's MIDI.
TEST_F (BlockRoadTest, TrackRunsItsChainOverItsBlockAndTheChainLearnsFromItsMidi)
{
    makeDriver();
    auto& t = track (0);
    playLoop (t, [] (int, int s) { return 0.3f * std::sin ((float) s * 0.01f); });
    driver->runBlocks (40);
    ASSERT_GT (t.node.buffer.getMagnitude (0, block), 0.01f);

    EffectsHost& host = t.getSampleHost();
    auto* slot = host.getSlot (0);
    slot->setEffect (describeBuiltInEffect ("Gain", GainProcessor::id), false);
    // The slot loads its effect asynchronously. Asking for the plug-in before the request is done
    // could give null, and the gain could not be set.
    ASSERT_TRUE (pumpUntil ([&] { return ! slot->isRequestPending(); }));
    auto* gain = dynamic_cast<GainProcessor*> (host.getPluginInSlot (0));
    ASSERT_NE (gain, nullptr);
    gain->getParam (0)->setValueInUnits (-100.0f);
    slot->getNode()->enabled.setValueInUnits (1.0f);
    // With the mix at 100 no dry signal passes beside the effect, so silence at the track's node
    // proves that the chain ran over this block.
    slot->getNode()->mix.setValueInUnits (100.0f);

    // past the slot's mix ramp
    driver->runBlocks (10);
    EXPECT_LT (t.node.buffer.getMagnitude (0, block), 1.0e-6f);

    auto* learnt = slot->getParam (0);
    ASSERT_NE (learnt, nullptr);
    ASSERT_LT (learnt->getNormalisedValue(), 1.0f);
    learnt->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 22, 0), {}));
    juce::MidiBuffer cc;
    cc.addEvent (juce::MidiMessage::controllerEvent (1, 22, 127), 5);
    driver->runBlock ({}, &cc);
    EXPECT_EQ (learnt->getNormalisedValue(), 1.0f);
}

//==============================================================================
TEST_F (BlockRoadTest, SteadyStateAllocatesNothing)
{
    struct Case
    {
        int tracks;
        bool chains; // four Gain slots on every track, enabled at 50 % mix
    };

    for (const auto c : { Case { 8, false }, Case { 1, true }, Case { 8, true }, Case { 32, true } })
    {
        SCOPED_TRACE (juce::String (c.tracks) + (c.chains ? " tracks with chains" : " tracks"));
        makeDriver();

        while (proc().getNumTracks() < c.tracks)
        {
            // The parameter acts as a button: setting it back to 0 releases it, so that the next 1
            // is a new press and adds another track.
            driver->hostSets (P::addNewLoopIndex, 1.0f);
            driver->hostSets (P::addNewLoopIndex, 0.0f);
        }

        ASSERT_EQ (proc().getNumTracks(), c.tracks);

        for (int i = 0; i < c.tracks; ++i)
        {
            playLoop (track (i), [i] (int ch, int s) { return 0.1f * std::sin ((float) (s * (i + 1 + ch)) * 0.001f); });

            if (! c.chains)
                continue;

            auto* host = track (i).getEffectsHost();
            ASSERT_NE (host, nullptr);

            for (int slot = 0; slot < 4; ++slot)
            {
                host->getSlot (slot)->setEffect (describeBuiltInEffect ("Gain", GainProcessor::id), false);
                ASSERT_TRUE (pumpUntil ([&] { return ! host->getSlot (slot)->isRequestPending(); }));
                ASSERT_NE (host->getPluginInSlot (slot), nullptr);
                auto* node = host->getSlot (slot)->getNode();
                node->enabled.setValueInUnits (1.0f);
                node->mix.setValueInUnits (50.0f);
            }
        }

        // The warm-up lets ramps, buffers and posted work from the set-up settle, so only the
        // steady state is counted. The buffers used while counting are also made before the
        // counter starts.
        driver->runBlocks (10, [] (int, juce::int64 i) { return sineAt (i); });
        driver->drain();

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        long allocations = 0;
        {
            const AllocationCounter::ScopedCount counter;

            for (int b = 0; b < 100; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, sineAt (b * block + i));

                // The processor is called directly and not through the driver, so whatever the
                // driver itself might allocate for a block does not enter the count.
                proc().processBlock (buffer, midi);
            }

            allocations = counter.count();
        }

        EXPECT_EQ (allocations, 0);
        driver.reset();
    }
}

// A loop read at its own rate and tempo with pitch 0: once the envelope's attack is over, the track's
// output is the clip's own samples times the track's gain, bit for bit.
TEST_F (BlockRoadTest, LoopAtItsOwnRateOutputsTheClipTimesTheTrackGainExactly)
{
    struct Signal
    {
        const char* name;
        std::function<float (int channel, int sample, double rate)> at;
    };

    const Signal signals[] = {
        { "impulse train", [] (int c, int i, double) { return i % (c == 0 ? 97 : 53) == 0 ? (c == 0 ? 0.9f : -0.6f) : 0.0f; } },
        { "sine", [] (int c, int i, double r) { return (c == 0 ? 0.5f : 0.25f) * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / r); } },
    };

    for (const auto rate : { 44100.0, 96000.0 })
        for (const auto& signal : signals)
        {
            SCOPED_TRACE (juce::String (signal.name) + " at " + juce::String (rate));
            driver = std::make_unique<LooperDriver> (false, 2, rate);
            auto& t = track (0);
            const auto length = 2 * driver->shared->getSamplesPerBar();
            ASSERT_EQ (length, (int) std::lround (4.0 * rate)); // two bars at 120 BPM

            LooperDriver::fillClip (t, length, [&] (int c, int i) { return signal.at (c, i, rate); });
            t.setLooping (true);
            t.setValueOf (T::syncedLengthIndex, 2.0f);
            t.launchAt (0, 1.0f);

            // past the attack and the gain ramps
            driver->runBlocks (40);

            const auto clip = t.getClip().getContent();
            ASSERT_EQ (clip.getNumSamples(), length);
            int heard = 0;

            for (int b = 0; b < 20; ++b)
            {
                const auto start = t.getShifter().getExactReadPosition();
                // Equality with the clip's own samples is only possible from a whole sample; from
                // a fraction the head would have to interpolate.
                ASSERT_EQ (start, std::floor (start)) << "block " << b;
                driver->runBlock();

                const float gains[] = { t.node.getLeftGain(), t.node.getRightGain() };
                ASSERT_GT (gains[0], 0.0f);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                    {
                        const auto expected = clip.getSample (c, ((int) start + i) % length) * gains[c];
                        ASSERT_EQ (t.node.buffer.getSample (c, i), expected) << "block " << b << " channel " << c << " sample " << i;
                        heard += expected != 0.0f ? 1 : 0;
                    }
            }

            // Most samples of the impulse train are zero, and equality also holds between two
            // silent signals. This count proves that something was really compared.
            EXPECT_GT (heard, 0);
            driver.reset();
        }
}

//==============================================================================
TEST_F (BlockRoadTest, CuePressOnAnUnsetCueStoresThePlacePlayedAndStartsNothing)
{
    makeDriver();
    auto& t = track (0);
    playLoop (t, [] (int, int) { return 0.5f; });
    driver->runBlocks (40);
    ASSERT_TRUE (t.getPlayingFlag());

    // The head is read before the block with the press at its sample 0, so it is the place played
    // at the moment of the press. The cue keeps it as a whole sample divided by the clip's length,
    // in the range from 0 to 1.
    const auto expected = std::floor (t.getShifter().getReadPosition()) / (float) (2 * bar);
    auto& cue5 = *t.getParam (T::firstCueIndex + 4);
    cue5.setNormalisedValue (1.0f, true, 0.0);
    driver->runBlock();

    EXPECT_NEAR (t.getCuePosition (4), expected, 1e-6f);
    EXPECT_EQ (t.getShifter().getNumPendingTriggers(), 0);

    // a stopped track stores the start
    t.stop();
    t.getParam (T::firstCueIndex + 5)->setNormalisedValue (1.0f, true, 0.0);
    driver->runBlock();
    EXPECT_EQ (t.getCuePosition (5), 0.0f);
}

TEST_F (BlockRoadTest, LoopedClipStopsWhenItsPositionWithinTheBarReachesTheOutPoint)
{
    makeDriver();
    auto& t = track (0);
    playLoop (t, [] (int, int) { return 0.5f; });
    t.getLoopPoint (1).setValueInUnits (0.75f); // 1.5 bars: half a bar within the bar
    ASSERT_EQ (t.getEntranceType(), 1);
    driver->runBlocks (4);

    // Launch asks it to stop; it plays on until its position within the bar reaches 44100
    t.getParam (T::launchIndex)->setNormalisedValue (1.0f, true, 0.0);
    driver->runBlock();
    driver->drain();
    ASSERT_FALSE (t.getWantPlay());

    int blocks = 0;

    // After the five blocks already run the head is near sample 2560, so about 81 more reach
    // 44100. The limit of 400 blocks lies beyond the 1.5 bars at 132300 samples, so a loop that
    // went on to there would still stop and be told apart by the last check.
    while (t.getPlayingFlag() && blocks < 400)
    {
        driver->runBlock();
        ++blocks;
    }

    ASSERT_FALSE (t.getPlayingFlag());
    const auto withinBar = (int) t.getShifter().getReadPosition() % bar;
    EXPECT_GE (withinBar, bar / 2 - block);
    EXPECT_LE (withinBar, bar / 2 + 2 * block);
    EXPECT_LT (blocks * block, bar) << "within the first bar, not after 1.5 bars";
}

TEST_F (BlockRoadTest, OneShotTakesItsVelocityFromTheTrigger)
{
    makeDriver();
    auto& t = track (0);
    LooperDriver::fillClip (t, bar, [] (int, int) { return 0.5f; });
    t.setLooping (false);
    ASSERT_EQ (t.getPlayMode(), 1);

    // "Play" at half strength: the fifth root over 80 dB gives about -10.36 dB
    t.getParam (T::playIndex)->setNormalisedValue (0.5f, true, 100.0);
    driver->runBlock();

    EXPECT_TRUE (t.getPlayingFlag());
    EXPECT_NEAR (t.node.extraGain, std::pow (10.0f, (80.0f * std::pow (0.5f, 0.2f) - 80.0f) / 20.0f), 1e-4f);
    EXPECT_NEAR (t.node.extraGain, 0.3036f, 1e-3f);
    EXPECT_EQ (t.node.buffer.getMagnitude (0, 0, 100), 0.0f) << "the trigger sounds from its own sample on";
    EXPECT_GT (t.node.buffer.getMagnitude (0, 101, block - 101), 0.0f);
}

TEST_F (BlockRoadTest, SliceTriggerKeepsTheHeadWithinOneSlice)
{
    makeDriver();
    auto& t = track (0);
    playLoop (t, [] (int, int) { return 0.5f; });
    driver->runBlocks (20);

    // a two-bar clip guesses 120 BPM: a quarter measure is half a second
    ASSERT_FLOAT_EQ (t.guessClipTempo(), 120.0f);
    t.setValueOf (T::sliceLengthIndex, 0.25f);
    t.setValueOf (T::sliceTriggerIndex, 1.0f);
    driver->runBlock();
    // The slice was triggered at the start of the block just run, so the head has moved one block
    // on from it. The slice is 22050 samples long from here.
    const auto start = t.getShifter().getReadPosition() - (float) block;

    float lowest = 1.0e9f, highest = -1.0f;

    // 120 blocks are 61440 samples, nearly three slices, so the head has to jump back more than
    // once. The spread of over 20000 samples shows that it also runs through the slice and is not
    // held at its start.
    for (int b = 0; b < 120; ++b)
    {
        driver->runBlock();
        lowest = std::min (lowest, t.getShifter().getReadPosition());
        highest = std::max (highest, t.getShifter().getReadPosition());
    }

    EXPECT_GE (lowest, start - 2.0f);
    EXPECT_LE (highest, start + 22050.0f + 2.0f * (float) block);
    EXPECT_GT (highest - lowest, 20000.0f);

    t.setValueOf (T::sliceTriggerIndex, 0.0f);
    // 60 blocks are 30720 samples, more than a slice and two blocks, so a released head passes the
    // upper bound from wherever in the slice it was.
    driver->runBlocks (60);
    EXPECT_GT (t.getShifter().getReadPosition(), start + 22050.0f + 2.0f * (float) block) << "free again";
}

// SoundTouch's queues grow at prepare for every tempo and pitch the track's ranges allow: a playing loop
// set to the corners of both ranges (tempo 8 an octave down stretches by 16, two octaves down by 32)
// allocates nothing on the audio thread while it plays. The block that takes up a new pitch is not
// counted: SoundTouch designs its anti-alias filter for the new rate there, which allocates.
TEST_F (BlockRoadTest, LoopAtTheCornersOfTheTempoAndPitchRangesAllocatesNothing)
{
    makeDriver();
    const auto tempoRange = track (0).getParam (T::tempoIndex)->getOuterRange();
    const auto pitchRange = track (0).getParam (T::pitchIndex)->getOuterRange();
    driver.reset();

    ASSERT_FLOAT_EQ (tempoRange.start, 0.125f);
    ASSERT_FLOAT_EQ (tempoRange.end, 8.0f);

    for (const auto tempo : { tempoRange.start, 1.0f, tempoRange.end })
        for (const auto pitch : { pitchRange.start, -12.0f, 0.0f, 12.0f, pitchRange.end })
        {
            // At tempo 1 and pitch 0 the loop is read at its own rate without the time stretch, so
            // there would be no stretching queue to check.
            if (tempo == 1.0f && pitch == 0.0f)
                continue;

            SCOPED_TRACE ("Tempo " + juce::String (tempo) + ", Pitch " + juce::String (pitch));
            makeDriver();
            auto& t = track (0);
            AudioThreadRunner audio;
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            auto runBlocks = [&] (int count) {
                float peak = 0.0f;

                for (int b = 0; b < count; ++b)
                {
                    buffer.clear();
                    proc().processBlock (buffer, midi);
                    peak = juce::jmax (peak, buffer.getMagnitude (0, 0, block));
                }

                return peak;
            };

            // the tempo stays where it is set
            t.setValueOf (T::syncLockIndex, 0.0f);
            playLoop (t, [] (int c, int i) { return sineAt (i + c * 7); });
            audio.run ([&] { runBlocks (10); });

            // The tempo is set on the processor and the assertions after the drain confirm that it
            // has reached the track. Otherwise the corner named in the trace might not be the one
            // measured.
            proc().getParam (P::tempoIndex)->setValueInUnits (tempo);
            t.setValueOf (T::pitchIndex, pitch);
            driver->drain();
            ASSERT_FLOAT_EQ (t.valueOf (T::tempoIndex), tempo);
            ASSERT_FLOAT_EQ (t.valueOf (T::pitchIndex), pitch);

            audio.run ([&] { runBlocks (1); });

            // The count starts at -1, so the check fails if the code on the audio thread never
            // ran. It is read while the scoped counter still exists.
            long allocations = -1;
            float peak = 0.0f;
            audio.run ([&] {
                const AllocationCounter::ScopedCount counter;
                peak = runBlocks (200);
                allocations = counter.count();
            });

            EXPECT_EQ (allocations, 0);
            EXPECT_TRUE (t.getShifter().isStretching());
            EXPECT_GT (peak, 0.01f) << "the loop plays";
            driver.reset();
        }
}

// The gain chain a loop goes through at the defaults: the track's node (0 dB, pan centred: -3 dB per
// channel), its empty effect chain (passes), the Loops node (0 dB, centred: -3 dB), the main
// processor's own node after its dry/wet stage (Mix 100 %, 0 dB, centred: -3 dB); "Thru" carries only
// the input, silent here. A full-scale sine loop comes out 9 dB down, on both channels.
TEST_F (BlockRoadTest, AFullScaleLoopAtTheDefaultsComesOutNineDecibelsDown)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        driver = std::make_unique<LooperDriver> (false, 2, rate);
        auto& t = track (0);
        const auto length = 2 * driver->shared->getSamplesPerBar();

        LooperDriver::fillClip (t, length, [rate] (int c, int i) {
            // The channels have different frequencies and each is measured by itself, so a level
            // that is wrong on one side only is named by its channel.
            return (float) std::sin (juce::MathConstants<double>::twoPi * (c == 0 ? 441.0 : 551.25) * i / rate);
        });
        t.setLooping (true);
        t.setValueOf (T::syncedLengthIndex, 2.0f);
        t.launchAt (0, 1.0f);

        // past the attack and the gain ramps
        driver->runBlocks (40);

        float peaks[2] = {};

        for (int b = 0; b < 40; ++b)
        {
            driver->runBlock();

            for (int c = 0; c < 2; ++c)
                peaks[c] = juce::jmax (peaks[c], driver->out.getMagnitude (c, 0, block));
        }

        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (peaks[c]), -9.0, 0.1) << "channel " << c;

        driver.reset();
    }
}

// A loop loaded from a file goes through one more stage first: a clip shorter than a minute is
// normalised at load to a peak of 0.707 (-3 dB). Whatever the file's own level, it comes out at -12 dB
// full scale at the defaults: -3 at load, then the -9 dB of the chain above.
TEST_F (BlockRoadTest, ALoadedLoopComesOutTwelveDecibelsBelowFullScaleWhateverItsFileLevel)
{
    for (const auto fileDb : { 0.0f, -1.4f, -20.0f })
    {
        SCOPED_TRACE (juce::String (fileDb) + " dB in the file");
        makeDriver();
        auto& t = track (0);

        // two bars at 120 BPM
        const auto file = writeSine (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("rivetta-level-" + juce::String (juce::Random::getSystemRandom().nextInt()) + ".wav"),
                                     4.0,
                                     juce::Decibels::decibelsToGain (fileDb) * 0.99997f);
        t.loadMediaFile (file.getFullPathName());
        ASSERT_TRUE (pumpUntil ([&] {
            // Blocks and drains go on during the wait because loading finishes in steps that are
            // posted or taken up by a block. Holding audio is not enough by itself; the track must
            // also no longer be busy before it is launched.
            driver->runBlock();
            driver->drain();
            return t.holdsAudio() && ! t.isBusy();
        }));

        t.setLooping (true);
        t.launchAt (0, 1.0f);

        driver->runBlocks (40);
        float peak = 0.0f;

        for (int b = 0; b < 40; ++b)
        {
            driver->runBlock();
            peak = juce::jmax (peak, driver->out.getMagnitude (0, 0, block), driver->out.getMagnitude (1, 0, block));
        }

        EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), -12.0, 0.1);
        driver.reset();
        file.deleteFile();
    }
}
