// The looper as a host and a musician use it: long host blocks, device rate changes and saves while the
// loops play.
#include "support/AllocationCounter.h"
#include "support/LooperDriver.h"
#include "support/SignalAnalysis.h"

#include <cmath>

using namespace rivetta::test;
using P = RivettaProcessor;
using T = SamplePlayer;

namespace
{
constexpr int bar = LooperDriver::bar;
constexpr int block = LooperDriver::block;

float toneAt (int sample, double hz, double rate) { return 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * sample / rate); }

class LooperUnderUseTest : public DataRootTest
{
protected:
    void TearDown() override { driver.reset(); }

    // A 441 Hz loop of two bars (or more) held only in memory, playing from the first bar.
    void startLoop (double rate = LooperDriver::rate, int bars = 2)
    {
        driver = std::make_unique<LooperDriver>();
        driver->hostSets (P::thruVolumeIndex, 0.0f);
        auto& t = driver->track (0);
        LooperDriver::fillClip (t, bars * bar, [rate] (int c, int i) { return (c == 0 ? 1.0f : 0.5f) * toneAt (i, 441.0, rate); });
        t.setLooping (true);
        t.setValueOf (T::syncedLengthIndex, (float) bars);
        t.launchAt (0, 1.0f);
        driver->drain();
        driver->runBlocks (8);
        driver->drain();
    }

    // Blocks of any length straight into the processor, output kept.
    juce::AudioBuffer<float> process (int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        juce::MidiBuffer midi;
        driver->processor->processBlock (buffer, midi);
        return buffer;
    }

    // How far the track's head stands from where the transport puts it within the loop, in samples.
    double samplesOffTheBar (SamplePlayer& t) const
    {
        const auto length = (double) t.getClipLength();
        const auto span = (double) t.valueOf (T::syncedLengthIndex) * 4.0;
        const auto expected = std::fmod (driver->shared->playHead.getPpqPosition(), span) / span * length;
        const auto d = std::fmod (t.getShifter().getExactReadPosition() - expected + length, length);
        return juce::jmin (d, length - d);
    }

    // Runs blocks until the take's file is written and the clip is loaded.
    bool playUntilWritten (SamplePlayer& t)
    {
        return pumpUntil (
            [&] {
                process (block);
                driver->drain();
                return ! t.getClip().hasUnsavedChanges() && ! t.isLoading();
            },
            30000);
    }

    std::unique_ptr<LooperDriver> driver;
};
} // namespace

TEST_F (LooperUnderUseTest, LongHostBlocksPlayAsBlocksOfThePreparedSizeAndAllocateNothing)
{
    for (const int parts : { 2, 8 })
    {
        startLoop();
        juce::AudioBuffer<float> reference (2, parts * block);

        for (int i = 0; i < parts; ++i)
        {
            const auto part = process (block);
            for (int c = 0; c < 2; ++c)
                reference.copyFrom (c, i * block, part, c, 0, block);
        }

        driver.reset();
        startLoop();

        juce::AudioBuffer<float> whole (2, parts * block);
        whole.clear();
        juce::MidiBuffer midi;
        long allocations = 0;
        {
            const AllocationCounter::ScopedCount count;
            driver->processor->processBlock (whole, midi);
            allocations = count.count();
        }

        EXPECT_EQ (allocations, 0) << parts << " parts";
        EXPECT_GT (whole.getMagnitude (0, 0, parts * block), 0.1f) << "the loop plays";

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < parts * block; ++i)
                ASSERT_EQ (whole.getSample (c, i), reference.getSample (c, i)) << parts << " parts, channel " << c << " sample " << i;

        driver.reset();
    }
}

TEST_F (LooperUnderUseTest, ATakeInMemoryKeepsItsPitchWhenTheDeviceRateChanges)
{
    startLoop();

    for (const double rate : { 48000.0, 96000.0 })
    {
        driver->shared->deviceSetup.setSampleRate (rate);
        driver->processor->prepareToPlay (rate, block);
        auto& t = driver->track (0);

        // the take is resampled off the audio thread and taken up at a block boundary
        ASSERT_TRUE (pumpUntil (
            [&] {
                process (block);
                driver->drain();
                return ! t.isLoading() && (double) t.getClip().getSampleRate() == rate;
            },
            20000))
            << rate;

        for (int i = 0; i < 16; ++i)
            process (block);

        const auto out = process (16384);
        EXPECT_NEAR (zeroCrossingFrequency (out.getReadPointer (0), out.getNumSamples(), rate), 441.0, 0.5) << rate;
    }
}

// A second change of rate that comes while the take is still being resampled for the first: the take
// ends at the second rate, not at the one in between.
TEST_F (LooperUnderUseTest, ATakeFollowsTwoRateChangesInQuickSuccession)
{
    startLoop (LooperDriver::rate, 32);
    auto& t = driver->track (0);

    for (const double rate : { 48000.0, 96000.0 })
    {
        driver->shared->deviceSetup.setSampleRate (rate);
        driver->processor->prepareToPlay (rate, block);
    }

    ASSERT_TRUE (pumpUntil (
        [&] {
            process (block);
            driver->drain();
            const auto take = t.getClip().getTake();
            return ! t.isLoading() && take != nullptr && take->sampleRate == 96000.0;
        },
        20000));

    for (int i = 0; i < 16; ++i)
        process (block);

    const auto out = process (16384);
    EXPECT_NEAR (zeroCrossingFrequency (out.getReadPointer (0), out.getNumSamples(), 96000.0), 441.0, 0.5);
}

TEST_F (LooperUnderUseTest, SavingTheSessionOrAPresetLeavesTheLoopsPlaying)
{
    for (const int bars : { 2, 32 })
    {
        SCOPED_TRACE (juce::String (bars) + " bars");
        startLoop (LooperDriver::rate, bars);
        auto& t = driver->track (0);
        ASSERT_TRUE (t.getClip().hasUnsavedChanges());

        // the session: the take is written from a copy while the track plays on
        juce::MemoryBlock chunk;
        driver->processor->getStateInformation (chunk);
        EXPECT_TRUE (t.getClip().getPendingWritePath().isNotEmpty());

        int silent = 0, blocks = 0;
        const auto playsWhile = [&] (const std::function<bool()>& busy) {
            return pumpUntil (
                [&] {
                    const auto out = process (block);
                    ++blocks;
                    silent += out.getMagnitude (0, 0, block) < 0.05f ? 1 : 0;
                    return ! busy();
                },
                20000);
        };

        EXPECT_TRUE (playsWhile ([&] { return blocks < 8 || t.getClip().hasUnsavedChanges(); }));
        EXPECT_EQ (silent, 0) << "of " << blocks << " blocks while the take was written";

        // a preset of the main processor, saved on its worker
        silent = blocks = 0;
        driver->processor->metaTree.setProperty ("name", "Under use", nullptr);
        driver->processor->savePresetRequest.sendChangeMessage();
        EXPECT_TRUE (playsWhile ([&] { return blocks < 4 || driver->processor->isSaving(); }));
        EXPECT_EQ (silent, 0) << "of " << blocks << " blocks while the preset was saved";
        EXPECT_LE (samplesOffTheBar (t), 1.0);
        driver.reset();
    }
}

// A take stacked onto after its first save reaches disk at the next save, under a name of its own, and
// comes back from it as it was.
TEST_F (LooperUnderUseTest, AStackAfterASaveIsWhatTheNextSaveReloads)
{
    driver = std::make_unique<LooperDriver>();
    driver->hostSets (P::thruVolumeIndex, 0.0f);
    auto& t = driver->track (0);
    const auto tone = [] (double hz, float level) {
        return [hz, level] (int c, juce::int64 i) { return (c == 0 ? level : 0.5f * level) * toneAt ((int) i, hz, LooperDriver::rate); };
    };

    driver->runBlocks (1);
    t.startRecording();
    driver->runBlocks (2 * bar / block, tone (441.0, 1.0f));
    t.stopRecording();
    ASSERT_TRUE (pumpUntil ([&] {
        driver->runBlock();
        driver->drain();
        return ! t.isRecording() && ! t.isRecordHelperRunning();
    }));
    driver->drain();
    ASSERT_EQ (t.getClipLength(), 2 * bar);

    juce::MemoryBlock first;
    driver->processor->getStateInformation (first);
    ASSERT_TRUE (playUntilWritten (t));
    const auto firstPath = t.getClip().getPath();
    ASSERT_TRUE (juce::File (firstPath).existsAsFile());
    const auto recorded = t.getClip().getContent();

    // one bar of a second tone over the playing take, then silence while the stack fades out
    t.setStacking (true);
    driver->runBlocks (bar / block + 1, tone (661.5, 0.5f));
    t.setStacking (false);
    driver->drain();
    driver->runBlocks (8);
    ASSERT_TRUE (t.getClip().hasUnsavedChanges()) << "the stack is held by no file yet";

    juce::MemoryBlock second;
    driver->processor->getStateInformation (second);
    ASSERT_TRUE (playUntilWritten (t));
    const auto stacked = t.getClip().getContent();
    EXPECT_NE (t.getClip().getPath(), firstPath);
    EXPECT_TRUE (juce::File (firstPath).existsAsFile()) << "the first file is left as it is";

    float difference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < stacked.getNumSamples(); ++i)
            difference = juce::jmax (difference, std::abs (stacked.getSample (c, i) - recorded.getSample (c, i)));
    ASSERT_GT (difference, 0.1f) << "the stack changed the take";

    driver.reset();
    driver = std::make_unique<LooperDriver>();
    auto& p = *driver->processor;
    p.setStateInformation (second.getData(), (int) second.getSize());
    ASSERT_TRUE (pumpUntil ([&] {
        driver->drain();
        return ! p.isBusy() && p.getNumTracks() > 0 && ! driver->track (0).isLoading() && driver->track (0).getClipLength() > 0;
    }));

    const auto reloaded = driver->track (0).getClip().getContent();
    ASSERT_EQ (reloaded.getNumSamples(), stacked.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < stacked.getNumSamples(); ++i)
            ASSERT_NEAR (reloaded.getSample (c, i), stacked.getSample (c, i), 1.0e-6f) << "channel " << c << " sample " << i;
}
