/*
 * Checks the gain stage and the level meters of an audio node. A block of ones is sent through
 * updateGains and applyGains, so the output samples are the gains themselves and ramps can be read
 * off directly. Meters are fed with loud and then silent buffers to see how they rise and fall.
 * Sample rate and block size come from the shared engine context, which the fixture sets before a
 * test makes its nodes.
 */
#include "framework/AudioNode.h"

#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "support/AllocationCounter.h"
#include "support/TempDataRoot.h"

#include <gtest/gtest.h>

using rivetta::test::AllocationCounter;
using rivetta::test::DataRootTest;

namespace
{
juce::AudioBuffer<float> ones (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, numSamples);
    return b;
}

// Runs the node for one block of ones and answers the block.
juce::AudioBuffer<float> runBlock (AudioNode& node, int numSamples)
{
    auto b = ones (numSamples);
    // The parameters are turned into target gains first; applyGains then moves towards those
    // targets while it multiplies the block.
    node.updateGains();
    node.applyGains (b);
    return b;
}

constexpr float centreGain = 0.70795f; // -3 dB
} // namespace

class AudioNodeTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        shared = EngineContext::getShared();
        // The ramp lengths below depend on this rate: 10 ms at 44.1 kHz is 441 samples.
        shared->deviceSetup.set (44100.0, 512);
    }

    std::shared_ptr<EngineContext> shared;
};

TEST_F (AudioNodeTest, SettledGainsFollowPanAndVolume)
{
    struct Case
    {
        float panPercent, volumeDb, left, right;
    };

    // Volume multiplies the pan gain: -80 dB is a factor of 0.0001 and 6 dB is 1.99526. In the
    // centre both sides get 0.70795, and at either end one side gets 0.99652 and the other
    // nothing.
    const Case cases[] = {
        { 0.0f, 0.0f, centreGain, centreGain },
        { -100.0f, 0.0f, 0.99652f, 0.0f },
        { 100.0f, 0.0f, 0.0f, 0.99652f },
        { 0.0f, -80.0f, 0.0001f * centreGain, 0.0001f * centreGain },
        { 0.0f, 6.0f, 1.99526f * centreGain, 1.99526f * centreGain },
    };

    for (const auto& c : cases)
    {
        AudioNode node;
        node.pan->setValueInUnits (c.panPercent);
        node.volume->setValueInUnits (c.volumeDb);
        runBlock (node, 512); // past the 441-sample ramp
        const auto out = runBlock (node, 64);

        SCOPED_TRACE (juce::String (c.panPercent) + "% " + juce::String (c.volumeDb) + " dB");
        // One fixed tolerance of 1e-4 would accept silence for the -80 dB case, whose gain is only
        // 0.00007. Small values therefore get 1e-7 plus a thousandth of themselves, about 1.7e-7
        // there.
        const auto tolerance = [] (float expected) { return expected > 0.01f ? 1e-4f * juce::jmax (1.0f, expected) : 1e-7f + expected * 1e-3f; };
        EXPECT_NEAR (out.getSample (0, 63), c.left, tolerance (c.left));
        EXPECT_NEAR (out.getSample (1, 63), c.right, tolerance (c.right));
    }

    AudioNode quiet;
    quiet.volume->setValueInUnits (-80.0f);
    quiet.pan->setValueInUnits (-100.0f); // left pan gain is ~1, so the volume gain shows
    runBlock (quiet, 512);
    // The lowest volume tested is a very small gain and not a mute, so it must stay above zero.
    EXPECT_GT (quiet.getLeftGain(), 0.0f);
    EXPECT_NEAR (quiet.getLeftGain() / 0.99652f, 0.0001f, 1e-6f);
}

TEST_F (AudioNodeTest, NewNodeFadesInAndMuteRampsLinearlyOverTenMilliseconds)
{
    AudioNode node;
    EXPECT_EQ (node.getRampLength(), 441);

    auto first = runBlock (node, 441);
    EXPECT_FLOAT_EQ (first.getSample (0, 0), 0.0f);
    // Sample n gets n/441 of the target, so sample 220 is at about 0.353. The target itself is
    // reached one step after the last sample of the block.
    EXPECT_NEAR (first.getSample (0, 220), centreGain * 220.0f / 441.0f, 1e-4f);
    EXPECT_NEAR (node.getLeftGain(), centreGain, 1e-5f);

    node.mute->setValueInUnits (1.0f);
    auto muting = runBlock (node, 441);
    EXPECT_NEAR (muting.getSample (0, 0), centreGain, 1e-4f);
    // A third of the way down, two thirds of the gain are left: 0.70795 * 294 / 441 = 0.472.
    EXPECT_NEAR (muting.getSample (1, 147), centreGain * (1.0f - 147.0f / 441.0f), 1e-4f);
    EXPECT_GT (muting.getSample (0, 440), 0.0f); // still ramping at its last sample
    EXPECT_EQ (node.getLeftGain(), 0.0f);        // reached after exactly 441 samples
    EXPECT_EQ (node.getRightGain(), 0.0f);
    EXPECT_EQ (runBlock (node, 32).getMagnitude (0, 32), 0.0f);

    node.mute->setValueInUnits (0.0f);
    runBlock (node, 441);
    EXPECT_NEAR (node.getLeftGain(), centreGain, 1e-5f);
    EXPECT_NEAR (node.getRightGain(), centreGain, 1e-5f);
}

TEST_F (AudioNodeTest, SharedRateOfZeroLeavesTheBufferUnchanged)
{
    AudioNode node;
    shared->deviceSetup.setSampleRate (0.0);
    const auto out = runBlock (node, 256);
    EXPECT_EQ (out.getMagnitude (0, 0, 256), 1.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 256), 1.0f);
    // The magnitude only shows that the largest sample is 1. The minimum shows that none was
    // faded, which a new node would otherwise do from zero.
    EXPECT_EQ (juce::FloatVectorOperations::findMinimum (out.getReadPointer (0), 256), 1.0f);
}

TEST_F (AudioNodeTest, MetersJumpAtOnceAndFallBackPerBlock)
{
    AudioNode node;
    auto loud = ones (512);
    loud.applyGain (0.5f);
    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();

    node.measureLevels (loud);
    EXPECT_NEAR (node.outputRMS[0], 0.5f, 1e-6f);
    EXPECT_NEAR (node.outputPeak[1], 0.5f, 1e-6f);
    EXPECT_EQ (node.inputRMS.size(), 0); // input meters are separate

    node.measureLevels (silent);
    // In silence a meter keeps 0.95 of its value per block: 0.5 * 0.95 = 0.475.
    EXPECT_NEAR (node.outputRMS[0], 0.475f, 1e-6f);
    EXPECT_NEAR (node.outputPeak[0], 0.475f, 1e-6f);

    float previous = node.outputRMS[0];
    int blocks = 0;

    // It takes about 210 silent blocks to get from 0.475 to below 0.00001. The limit of 1000 ends
    // the loop if the meter sticks.
    while (node.outputRMS[0] > 0.0f && blocks++ < 1000)
    {
        previous = node.outputRMS[0];
        node.measureLevels (silent);
    }

    EXPECT_EQ (node.outputRMS[0], 0.0f);
    // The last value above zero was still at least 0.00001 and the next step would have gone below
    // it, so that is where the meter snaps to zero.
    EXPECT_GE (previous, 0.00001f);
    EXPECT_LT (previous * 0.95f, 0.00001f);

    node.measureInputLevels (loud);
    EXPECT_NEAR (node.inputPeak[0], 0.5f, 1e-6f);
    EXPECT_EQ (node.outputRMS[0], 0.0f);
}

TEST_F (AudioNodeTest, MetersOfManyChannelsGrowWithoutAllocatingAndStopAtTheirCapacity)
{
    AudioNode node;
    juce::AudioBuffer<float> wide (MeterLevels::capacity + 6, 64);
    for (int c = 0; c < wide.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (wide.getWritePointer (c), 0.25f, 64);

    {
        // Counting starts after the wide buffer has been made and filled, so only the metering is
        // counted.
        AllocationCounter::ScopedCount allocations;
        node.measureLevels (wide);
        EXPECT_EQ (allocations.count(), 0) << "a meter grows on the audio thread";
    }

    EXPECT_EQ (node.outputPeak.size(), MeterLevels::capacity);
    EXPECT_NEAR (node.outputPeak[MeterLevels::capacity - 1], 0.25f, 1e-6f);
    EXPECT_EQ (node.outputPeak[MeterLevels::capacity], 0.0f) << "past the capacity a channel is not metered";
    // Reading a channel outside the meter, on either side, answers 0.
    EXPECT_EQ (node.outputPeak[-1], 0.0f);
}

TEST_F (AudioNodeTest, OwnBufferMetersUseTheirOwnConstants)
{
    AudioNode node;
    ASSERT_GE (node.ownLength, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (node.buffer.getWritePointer (c), 0.5f, node.buffer.getNumSamples());

    node.measureOwnLevels();
    EXPECT_NEAR (node.outputRMS[0], 0.5f, 1e-6f);
    EXPECT_NEAR (node.outputPeak[0], 0.5f, 1e-6f);
    EXPECT_NEAR (node.getAverageLevel(), 0.5f, 1e-6f);

    node.buffer.clear();
    node.measureOwnLevels();
    // Here the two meters fall at different speeds, unlike in measureLevels: RMS keeps 0.96 of 0.5
    // and peak keeps 0.8 of it.
    EXPECT_NEAR (node.outputRMS[0], 0.48f, 1e-6f);
    EXPECT_NEAR (node.outputPeak[0], 0.4f, 1e-6f);
}

TEST_F (AudioNodeTest, NanInputReadsAsSilenceInsteadOfStickingTheMeter)
{
    AudioNode node;
    auto b = ones (64);
    // A falling meter is worked out from its previous value, so a single NaN let in would stay
    // there for good.
    b.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    node.measureInputLevels (b);
    EXPECT_FALSE (std::isnan (node.inputRMS[0]));
    EXPECT_FALSE (std::isnan (node.inputPeak[0]));
}

TEST_F (AudioNodeTest, OwnBufferGrowsToTheSharedBlockSizeAndNodesAreNumbered)
{
    AudioNode a, b;
    EXPECT_EQ (b.getIndex(), a.getIndex() + 1);

    shared->deviceSetup.setBufferSize (2048);
    // The new size in the shared setup reaches the node's own buffer with this call.
    a.prepare();
    EXPECT_EQ (a.buffer.getNumSamples(), 2048);
    EXPECT_EQ (a.ownLength, 2048);
    EXPECT_EQ (a.buffer.getNumChannels(), 2);
}
