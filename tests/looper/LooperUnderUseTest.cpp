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

    // A two-bar 441 Hz loop held only in memory, playing from the first bar.
    void startLoop (double rate = LooperDriver::rate)
    {
        driver = std::make_unique<LooperDriver>();
        driver->hostSets (P::thruVolumeIndex, 0.0f);
        auto& t = driver->track (0);
        LooperDriver::fillClip (t, 2 * bar, [rate] (int c, int i) { return (c == 0 ? 1.0f : 0.5f) * toneAt (i, 441.0, rate); });
        t.setLooping (true);
        t.setValueOf (T::syncedLengthIndex, 2.0f);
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

TEST_F (LooperUnderUseTest, SavingTheSessionOrAPresetLeavesTheLoopsPlaying)
{
    startLoop();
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
}
