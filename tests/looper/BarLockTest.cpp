// Loops on the transport's bar, measured on the output and on the read head: entrances at the sample
// their bar line falls in, any tempo change followed, and no drift over long runs, in the standalone
// (the processor runs its own transport) and in a plug-in (a scripted host transport is copied).
#include "support/LooperDriver.h"

#include <cmath>

using namespace rivetta::test;
using T = SamplePlayer;

namespace
{
constexpr double rate = LooperDriver::rate;
constexpr int block = LooperDriver::block;

class BarLockTest : public DataRootTest
{
protected:
    void TearDown() override { driver.reset(); }

    void makeDriver (bool plugin) { driver = std::make_unique<LooperDriver> (plugin); }

    // Puts the transport at the ppq, playing, for the next block: the host's in a plug-in, the
    // processor's own in the standalone.
    void placeTransport (bool plugin, double bpm, double ppq)
    {
        if (plugin)
            driver->host.set (bpm, ppq, true);
        else
            driver->resetSharedHead (bpm, ppq, true);
    }

    // One block of the scripted host: it reads its position, then moves on by the block at its tempo.
    void hostBlock()
    {
        driver->host.info.setBpm (hostBpm);
        driver->runBlock();
        const auto ppq = *driver->host.info.getPpqPosition() + (double) block / rate * hostBpm / 60.0;
        driver->host.set (hostBpm, ppq, true);
    }

    // A looping, bar-synced clip of the length, a click on its first sample over a quiet sine.
    static void makeLoop (SamplePlayer& t, int length, float measures)
    {
        LooperDriver::fillClip (t, length, [] (int, int i) {
            return i == 0 ? 1.0f : 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate);
        });
        t.setLooping (true);
        t.setValueOf (T::syncedLengthIndex, measures);
    }

    // How far the head lies from the transport's place in the loop, in output samples (signed).
    double headError (SamplePlayer& t, double ppq, double loopBeats) const
    {
        const auto length = (double) t.getClipLength();
        const auto expected = std::fmod (ppq, loopBeats) / loopBeats * length;
        auto d = t.getShifter().getExactReadPosition() - expected;
        d -= length * std::round (d / length);
        return d / (double) t.valueOf (T::tempoIndex);
    }

    std::unique_ptr<LooperDriver> driver;
    double hostBpm = 120.0;
};

int firstSoundingSample (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f)
            return i;
    return -1;
}
} // namespace

// A press before the bar: the loop enters at the sample its bar line falls in, from its first sample,
// also when it is relaunched on an odd bar, where its second bar is the transport's place in it.
TEST_F (BarLockTest, AnEntranceStartsAtTheSampleItsBarLineFallsIn)
{
    for (const bool plugin : { false, true })
    {
        SCOPED_TRACE (plugin ? "plug-in" : "standalone");
        makeDriver (plugin);
        auto& t = driver->track (0);
        makeLoop (t, 2 * LooperDriver::bar, 2.0f);
        ASSERT_EQ (t.getEntranceType(), 1);

        // bar 1 (ppq 4) and bar 3 (ppq 12), 151 samples into the block
        for (const double barLine : { 4.0, 12.0 })
        {
            SCOPED_TRACE (barLine);
            driver->runBlocks (3);
            ASSERT_FALSE (t.getPlayingFlag());

            placeTransport (plugin, 120.0, barLine - 151.0 / 22050.0);
            t.getParam (T::launchIndex)->setNormalisedValue (1.0f, true, 0.0);
            driver->runBlock();

            ASSERT_TRUE (t.getPlayingFlag());
            EXPECT_EQ (firstSoundingSample (driver->out), 151);
            EXPECT_NEAR (t.getShifter().getExactReadPosition(), (double) (block - 151), 1.0e-6);

            // stopped again for the second entrance, which must not count as a double press
            t.stop();
            driver->runBlocks (2);
            driver->drain();
            juce::Thread::sleep (350);
        }

        driver.reset();
    }
}

// Asked to stop, a loop plays on to its out-point and stops at the sample its head reaches it in,
// with a short fade, not at the start or the end of that block.
TEST_F (BarLockTest, AStopFallsOnTheSampleTheOutPointIsReachedIn)
{
    for (const bool plugin : { false, true })
    {
        SCOPED_TRACE (plugin ? "plug-in" : "standalone");
        makeDriver (plugin);
        auto& t = driver->track (0);
        LooperDriver::fillClip (t, 2 * LooperDriver::bar, [] (int, int) { return 0.5f; });
        t.setLooping (true);
        t.setValueOf (T::syncedLengthIndex, 2.0f);
        t.getLoopPoint (1).setValueInUnits (0.75f); // half a bar within the bar: sample 44100
        placeTransport (plugin, 120.0, 0.0);
        t.launchAt (0, 1.0f);

        const auto stopBlock = 44100 / block, stopAt = 44100 % block; // block 86, sample 68
        for (int i = 0; i < stopBlock; ++i)
        {
            plugin ? hostBlock() : driver->runBlock();
            if (i == stopBlock - 4)
                t.getParam (T::launchIndex)->setNormalisedValue (1.0f, true, 0.0);
        }
        ASSERT_FALSE (t.getWantPlay());
        ASSERT_TRUE (t.getPlayingFlag());

        plugin ? hostBlock() : driver->runBlock();
        EXPECT_FALSE (t.getPlayingFlag());

        const auto& out = driver->out;
        const auto level = out.getSample (0, 0);
        ASSERT_GT (level, 0.1f);
        EXPECT_EQ (out.getSample (0, stopAt - 1), level);
        EXPECT_LT (out.getSample (0, stopAt), level);
        EXPECT_GT (out.getSample (0, stopAt), 0.9f * level);
        EXPECT_EQ (out.getSample (0, stopAt + 64), 0.0f);
        EXPECT_EQ (out.getSample (0, block - 1), 0.0f);

        driver.reset();
    }
}

// The host's tempo moves from 120 to 121 BPM while a two-bar loop of 120 BPM plays: the loop follows
// at once and its bar starts stay on the host's bar lines, by the head and by the click it plays.
TEST_F (BarLockTest, ALoopFollowsAHostTempoChangeOnTheBar)
{
    makeDriver (true);
    auto& t = driver->track (0);
    makeLoop (t, 2 * LooperDriver::bar, 2.0f);
    driver->host.set (120.0, 0.0, true);
    t.launchAt (0, 1.0f);

    for (int i = 0; i < 4 * LooperDriver::bar / block; ++i)
        hostBlock();

    hostBpm = 121.0;
    double worst = 0.0, clickError = 0.0;
    const auto barAt121 = 4.0 * 60.0 / 121.0 * rate;
    const auto blocks = (int) std::ceil (16.0 * barAt121 / block);

    for (int i = 0; i < blocks; ++i)
    {
        const auto ppqBefore = *driver->host.info.getPpqPosition();
        hostBlock();
        worst = juce::jmax (worst, std::abs (headError (t, *driver->host.info.getPpqPosition(), 8.0)));

        // each loop start (every two bars, every 8 quarter notes) plays its click on the host's bar line
        const auto ppqAfter = *driver->host.info.getPpqPosition();
        if (std::floor (ppqAfter / 8.0) > std::floor (ppqBefore / 8.0))
        {
            const auto line = (std::floor (ppqAfter / 8.0) * 8.0 - ppqBefore) * 60.0 / 121.0 * rate;
            int peak = 0;
            for (int s = 1; s < block; ++s)
                if (std::abs (driver->out.getSample (0, s)) > std::abs (driver->out.getSample (0, peak)))
                    peak = s;
            clickError = juce::jmax (clickError, std::abs ((double) peak - line));
        }
    }

    EXPECT_NEAR (t.valueOf (T::tempoIndex), 121.0f / 120.0f, 1.0e-6f);
    EXPECT_LE (worst, 1.0) << worst / rate * 1000.0 << " ms";
    // The click goes through the time stretch, which places a transient on its own segment grid: up
    // to a millisecond and a half either side of where the head reads it.
    EXPECT_LE (clickError / rate * 1000.0, 3.0) << clickError << " samples";
}

// A loop taken at 130 BPM holds a whole number of samples, not the bars' exact 162830.77: it stays
// within a sample of the bar over 300 bars on either transport.
TEST_F (BarLockTest, AWholeSampleLoopStaysWithinASampleOfTheBarOver300Bars)
{
    for (const bool plugin : { false, true })
    {
        SCOPED_TRACE (plugin ? "plug-in" : "standalone");
        makeDriver (plugin);
        hostBpm = 130.0;
        auto& t = driver->track (0);
        const auto exactBar = 4.0 * 60.0 / 130.0 * rate;
        makeLoop (t, (int) std::round (2.0 * exactBar), 2.0f);
        placeTransport (plugin, 130.0, 0.0);
        t.launchAt (0, 1.0f);

        double worst = 0.0;
        const auto blocks = (int) (300.0 * exactBar / block);

        for (int i = 0; i < blocks; ++i)
        {
            if (plugin)
                hostBlock();
            else
                driver->runBlock();

            const auto ppq = plugin ? *driver->host.info.getPpqPosition() : driver->shared->playHead.getPpqPosition();
            if (i > 4)
                worst = juce::jmax (worst, std::abs (headError (t, ppq, 8.0)));
        }

        EXPECT_LE (worst, 1.0);
        driver.reset();
    }
}
