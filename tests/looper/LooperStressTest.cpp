// The looper beside a running audio thread: seeded random scripts of what a musician and a host do.
#include "support/LooperStress.h"
#include "support/JuceTest.h"
#include "support/TempDataRoot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace rivetta::test;

namespace
{
class LooperStressTest : public DataRootTest, public testing::WithParamInterface<juce::uint32>
{
};

class LooperBesideAudioTest : public DataRootTest
{
};

// RIVETTA_STRESS_COMMANDS=2000 runs the long scripts (CI runs 150 commands a seed).
int commandsFromEnvironment()
{
    const auto* text = std::getenv ("RIVETTA_STRESS_COMMANDS");
    return text != nullptr ? juce::jmax (1, std::atoi (text)) : 150;
}
} // namespace

TEST_P (LooperStressTest, ScriptOfCommandsBesideTheAudioThreadKeepsLoopsOnTheBar)
{
    LooperStress::Settings settings;
    settings.seed = GetParam();
    settings.commands = commandsFromEnvironment();
    settings.changeRates = false;

    LooperStress stress (settings);
    const auto report = stress.run();
    std::printf ("%s\n", report.describe().toRawUTF8());

    EXPECT_EQ (report.nonFiniteSamples, 0);
    EXPECT_EQ (report.offBar, 0) << report.firstOffBar;
    EXPECT_GT (report.barChecks, settings.commands) << "loops were playing in time throughout";
    EXPECT_EQ (report.audioAllocations, 0);
}

// Device rate changes resample every take in memory while the audio runs: nothing hangs, allocates on
// the audio thread or leaves the output non-finite. (The heads of resampled loops are not held to
// the sample here.)
TEST_P (LooperStressTest, ScriptWithRateChangesNeitherHangsNorAllocates)
{
    LooperStress::Settings settings;
    settings.seed = 100 + GetParam();
    settings.commands = commandsFromEnvironment();

    LooperStress stress (settings);
    const auto report = stress.run();
    std::printf ("%s\n", report.describe().toRawUTF8());

    EXPECT_EQ (report.commandsRun, settings.commands);
    EXPECT_EQ (report.nonFiniteSamples, 0);
    EXPECT_EQ (report.audioAllocations, 0);
}

INSTANTIATE_TEST_SUITE_P (Seeds, LooperStressTest, testing::Range (1u, 11u));

// A playing loop cleared a thousand times beside the audio thread, its take freed and replaced each time:
// the audio neither hangs nor allocates and stays finite. The worst block is printed; bounds on time
// belong to the benchmarks.
TEST_F (LooperBesideAudioTest, ClearingAPlayingLoopAThousandTimesNeitherHangsNorAllocates)
{
    LooperStress::Settings settings;
    settings.tracks = 8;
    LooperStress stress (settings);
    stress.startLoops();
    auto& p = stress.getProcessor();

    juce::AudioBuffer<float> loop (2, 2 * 88200);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loop.getNumSamples(); ++i)
            loop.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0));

    int playedBeforeClear = 0;

    for (int i = 0; i < 1000; ++i)
    {
        auto& t = *p.getTrack (i % p.getNumTracks());

        if (! t.holdsAudio())
        {
            t.getClip().setContent (loop);
            t.setLooping (true);
            t.setValueOf (SamplePlayer::syncedLengthIndex, 2.0f);
            t.launchAt (0, 1.0f);
        }

        stress.waitForBlocks (2);
        playedBeforeClear += t.getPlayingFlag() && t.getClipLength() > 0 ? 1 : 0;
        t.clear();
        stress.waitForBlocks (1);
        stress.noteCommandDone();
    }

    const auto& report = stress.finish();
    std::printf ("%s\n", report.describe().toRawUTF8());

    EXPECT_EQ (playedBeforeClear, 1000);
    EXPECT_EQ (report.audioAllocations, 0);
    EXPECT_EQ (report.nonFiniteSamples, 0);
}

// A long take beside three playing loops, the audio at twenty times real time: the room ahead of the
// write head is grown off the audio thread in time, so the whole take holds the input, and the audio
// thread allocates nothing. The worst block is printed. CI records four minutes;
// RIVETTA_TAKE_MINUTES=10 records ten (at twenty times real time, thirty seconds).
TEST_F (LooperBesideAudioTest, ALongTakeHoldsAllItsInputAndTheAudioThreadAllocatesNothing)
{
    const auto* minutesText = std::getenv ("RIVETTA_TAKE_MINUTES");
    const auto minutes = minutesText != nullptr ? juce::jlimit (1, 60, std::atoi (minutesText)) : 4;

    LooperStress::Settings settings;
    settings.tracks = 4;
    settings.pace = 20.0;
    LooperStress stress (settings);
    stress.startLoops();
    auto& t = *stress.getProcessor().getTrack (0);

    t.clear();
    t.setLooping (true);
    t.startRecording();
    ASSERT_TRUE (t.isRecording());

    constexpr int bar = 88200; // at 120 BPM
    const auto bars = 30 * minutes;
    const auto start = t.getRecordStart();

    while ((double) t.getShifter().getWritePosition() - start < (double) bars * bar)
    {
        stress.waitForBlocks (64);
        stress.noteCommandDone();
    }

    t.stopRecording();
    ASSERT_TRUE (pumpUntil (
        [&] {
            stress.noteCommandDone();
            return ! t.isRecording() && ! t.isRecordHelperRunning();
        },
        60000));
    stress.settle();

    const auto& report = stress.finish();
    std::printf ("%s\n", report.describe().toRawUTF8());
    EXPECT_EQ (report.audioAllocations, 0);
    EXPECT_EQ (report.nonFiniteSamples, 0);

    ASSERT_GE (t.getClipLength(), bars * bar);
    const auto take = t.getClip().getContent();

    // every tenth of a second of it holds the 0.3 tone that came in (the fades at the ends aside)
    int quiet = 0;
    for (int from = 4410; from + 8820 < take.getNumSamples(); from += 4410)
        quiet += take.getMagnitude (0, from, 4410) < 0.25f ? 1 : 0;
    EXPECT_EQ (quiet, 0);

    // and sample by sample as it came: a sample lost or written twice bends the sine
    const auto w2 = std::pow (juce::MathConstants<double>::twoPi * 441.0 / 44100.0, 2.0);
    const auto* x = take.getReadPointer (0);
    int bent = 0, firstBent = -1;
    for (int i = start + bar / 8; i < bars * bar - 2; ++i)
        if (std::abs ((double) x[i + 1] - 2.0 * x[i] + x[i - 1] + w2 * x[i]) > 1.0e-3 && bent++ == 0)
            firstBent = i;
    EXPECT_EQ (bent, 0) << "first at sample " << firstBent;
}
