/*
 * Sends blocks of constant 0.5 through an effect slot and works out from the output how much of
 * the effect is heard. The test effect adds 0.1, so 0.5 is dry, 0.55 is half and 0.6 is the full
 * effect. That share moves by 1/1000 per sample when an effect is new, is switched off, or can't
 * be reached because another thread holds the slot's lock. The remaining tests cover mix and
 * metering, the text form of the state, a node without a processor, and live mode, where held
 * gestures drive the enabled flag.
 */
#include "support/EffectChainTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace rivetta::test;

class PluginEffectTest : public EffectChainTest
{
protected:
    // Runs one block of constant 0.5 through the host; answers the first channel.
    juce::AudioBuffer<float> runConstant (EffectsHost& host, int numSamples, int channels = 2)
    {
        // The block is processed in place and the whole buffer goes back, so a caller can look at
        // any channel it asked for.
        auto b = constantBuffer (0.5f, numSamples, channels);
        juce::MidiBuffer midi;
        host.processBlock (b, midi);
        return b;
    }
};

TEST_F (PluginEffectTest, AFreshEffectFadesInOverAThousandSamplesAtAnyRate)
{
    // The same shares are expected at both rates because the ramp counts samples, not time: 1000
    // samples last about 23 ms at 44100 and about 10 ms at 96000.
    for (const double rate : { 44100.0, 96000.0 })
    {
        EffectsHost host;
        host.prepareToPlay (rate, 250);
        ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));

        // out = 0.5 + share x 0.1, the effect adding 0.1 to the dry 0.5
        for (int block = 0; block < 6; ++block)
        {
            const auto out = runConstant (host, 250);
            const auto shareAtStart = (out.getSample (0, 0) - 0.5f) / 0.1f;
            // Each block of 250 adds a quarter, so the first samples of blocks 0 to 5 have shares
            // 0, 0.25, 0.5, 0.75, 1 and 1.
            EXPECT_NEAR (shareAtStart, juce::jmin (1.0f, 0.25f * (float) block), 1.0e-4f) << rate << " block " << block;

            if (block >= 4)
            {
                // Block 4 starts at sample 1000, where the ramp has ended, so every sample from
                // here on has the full 0.1 added.
                for (int i = 0; i < 250; ++i)
                    ASSERT_NEAR (out.getSample (1, i), 0.6f, 1.0e-5f);
            }
        }
    }
}

TEST_F (PluginEffectTest, SwitchingOffFadesOutWhileTheEffectKeepsRunning)
{
    EffectsHost host;
    host.prepareToPlay (44100.0, 250);
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    auto* effect = testEffectIn (host, 0);
    auto* node = host.getSlot (0)->getNode();

    // Four blocks of 250 finish the fade-in. The fade-out below then starts from a share of 1 and
    // reads 1, 0.75, 0.5 and 0.25 at the block starts.
    for (int block = 0; block < 4; ++block)
        runConstant (host, 250);

    node->enabled.setValueInUnits (0.0f);
    const auto before = effect->blocks.load();

    for (int block = 0; block < 4; ++block)
    {
        const auto out = runConstant (host, 250);
        EXPECT_NEAR ((out.getSample (0, 0) - 0.5f) / 0.1f, 1.0f - 0.25f * (float) block, 1.0e-4f) << block;
    }

    EXPECT_NEAR (runConstant (host, 250).getSample (0, 100), 0.5f, 1.0e-6f);
    // Five blocks have run since the count was taken: four during the fade and one fully dry. The
    // effect saw all of them, so it goes on running even when it isn't heard.
    EXPECT_EQ (effect->blocks.load(), before + 5);
}

TEST_F (PluginEffectTest, MixZeroIsDryWhileTheMeterReadsTheEffect)
{
    EffectsHost host;
    host.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    auto* node = host.getSlot (0)->getNode();
    // Set before the first block, so no part of the effect may reach the output at any point of
    // the fade-in.
    node->mix.setValueInUnits (0.0f);

    for (int block = 0; block < 4; ++block)
    {
        const auto out = runConstant (host, 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (out.getSample (0, i), 0.5f, 1.0e-6f);
    }

    ASSERT_GE (node->outputPeak.size(), 2);
    // The output never leaves 0.5, so a peak of 0.6 can only have been measured on the effect's
    // own signal, before the mix.
    EXPECT_NEAR (node->outputPeak[0], 0.6f, 1.0e-3f);
}

TEST_F (PluginEffectTest, OnlyTheFirstTwoChannelsAreMixed)
{
    EffectsHost host;
    host.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));

    // 1536 samples take the fade-in past its 1000, so the next block shows the final mix.
    for (int block = 0; block < 3; ++block)
        runConstant (host, 512, 4);

    const auto out = runConstant (host, 512, 4);
    EXPECT_NEAR (out.getSample (0, 10), 0.6f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 10), 0.6f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (2, 10), 0.5f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (3, 10), 0.5f, 1.0e-6f);
}

TEST_F (PluginEffectTest, ABusySlotRampsItsEffectOutAndBackInWithoutAStep)
{
    EffectsHost host;
    host.prepareToPlay (44100.0, 250);
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    auto* node = host.getSlot (0)->getNode();

    // 1500 samples, enough for the share to stand at 1 before the lock is taken.
    for (int block = 0; block < 6; ++block)
        runConstant (host, 250);

    // another thread holds the slot's lock, as a refresh or a state load on the message thread does
    juce::WaitableEvent held, release;
    std::thread holder ([&] {
        const juce::ScopedLock sl (node->getLock());
        held.signal();
        release.wait (-1);
    });
    // Without this wait the first block could get the lock before the other thread does, and the
    // ramp would start late.
    held.wait (-1);

    // out = 0.5 + share x 0.1: the share falls by 1/1000 per sample from 1, never by a step
    float previous = 0.6f, largestStep = 0.0f;
    std::vector<float> starts;

    for (int block = 0; block < 6; ++block)
    {
        const auto out = runConstant (host, 250);
        starts.push_back ((out.getSample (0, 0) - 0.5f) / 0.1f);

        for (int i = 0; i < 250; ++i)
        {
            // The previous sample carries over from block to block and starts at the full 0.6, so
            // a jump at a block border is caught as well.
            largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - previous));
            previous = out.getSample (0, i);
        }
    }

    release.signal();
    // Once the thread has ended the lock is surely free, so the next block can start the ramp back
    // up.
    holder.join();

    // One ramp step changes the output by 0.1 / 1000 = 0.0001. The limit of 0.00015 leaves room
    // for float rounding, while a hard switch would show up as 0.1.
    EXPECT_LT (largestStep, 0.1f / 1000.0f * 1.5f);
    EXPECT_NEAR (starts[1], 0.75f, 1.0e-3f);
    EXPECT_NEAR (previous, 0.5f, 1.0e-6f) << "dry once the ramp has run out";

    // free again: the effect comes back over the same ramp
    const auto back = runConstant (host, 250);
    EXPECT_NEAR (back.getSample (0, 0), 0.5f, 1.0e-4f);
    // Sample 249 has a share of about 0.249, giving 0.5249, within the tolerance of the 0.525
    // expected.
    EXPECT_NEAR (back.getSample (0, 249), 0.5f + 0.1f * 0.25f, 1.0e-3f);
}

TEST_F (PluginEffectTest, NoProcessorLeavesTheBlockAsItIs)
{
    PluginEffect::Ptr node (new PluginEffect (nullptr));
    auto b = constantBuffer (0.25f, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 3);
    // The audio passes through unchanged, but the MIDI buffer is emptied: the note added above
    // doesn't go on past the node.
    node->processBlock (b, midi);
    EXPECT_EQ (b.getSample (1, 63), 0.25f);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (node->getEffectName(), "Effect");
    EXPECT_EQ (node->getSlotIndex(), -1);
    EXPECT_EQ (node->getParamValueObject (0), nullptr);
}

TEST_F (PluginEffectTest, StateBytesAreLowercaseHexPairsAndReadBackLeniently)
{
    EffectsHost host;
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    auto* effect = testEffectIn (host, 0);
    auto* node = host.getSlot (0)->getNode();

    // A zero byte shows that both digits are written, and 0xff shows the letter case.
    const juce::uint8 bytes[] = { 0x00, 0xff };
    effect->fixedState = juce::MemoryBlock (bytes, 2);

    juce::ValueTree tree ("effect0");
    node->saveState (tree);
    EXPECT_EQ (tree.getProperty ("state").toString(), "00 ff");
    EXPECT_TRUE (tree.getProperty ("pluginName").toString().startsWith ("custom-Add Tenth-"));

    // The digits may stand without a gap, in upper case, or apart with blanks and a dash between
    // them. Anything that isn't a hex digit is skipped and the rest is paired in order, so each
    // text gives 00 ff.
    for (const char* text : { "00ff", "00 FF", "0 0-f f" })
    {
        // Cleared on each round, or the bytes set by the previous text would let a failed load
        // pass.
        effect->lastStateSet.reset();
        tree.setProperty ("state", text, nullptr);
        node->loadState (tree);
        EXPECT_EQ (effect->lastStateSet, juce::MemoryBlock (bytes, 2)) << text;
    }

    effect->lastStateSet.reset();
    tree.setProperty ("state", "", nullptr);
    node->loadState (tree);
    tree.setProperty ("state", "zz", nullptr);
    node->loadState (tree);
    EXPECT_EQ (effect->lastStateSet.getSize(), 0u); // nothing to set, state left alone
}

TEST_F (PluginEffectTest, LiveModeSoundsOnlyWhileAControlIsHeld)
{
    EffectsHost host;
    host.prepareToPlay (44100.0, 256);
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    auto* node = host.getSlot (0)->getNode();

    EXPECT_EQ (node->enabled.getLearnButtonMode(), 1);

    node->setLive (true);
    EXPECT_EQ (node->enabled.getLearnButtonMode(), 2);
    EXPECT_EQ ((juce::uint32) node->enabled.getValueObject()->getDisplayStyle(), 0xffadd8e6u);

    // Live mode updates the enabled flag while a block is processed, so each change of gesture
    // needs a block before it can be read.
    runConstant (host, 256);
    EXPECT_EQ (node->enabled.getValueInUnits(), 0.0f); // no gesture

    node->getParam (1)->beginGesture();
    runConstant (host, 256);
    EXPECT_EQ (node->enabled.getValueInUnits(), 1.0f);
    node->getParam (1)->endGesture();
    runConstant (host, 256);
    EXPECT_EQ (node->enabled.getValueInUnits(), 0.0f);

    // A gesture on "enabled" itself leaves it as it is set.
    node->enabled.beginGesture();
    node->enabled.setValueInUnits (1.0f);
    runConstant (host, 256);
    EXPECT_EQ (node->enabled.getValueInUnits(), 1.0f);
    node->enabled.endGesture();

    node->setLive (false);
    EXPECT_EQ (node->enabled.getLearnButtonMode(), 1);
    EXPECT_EQ ((juce::uint32) node->enabled.getValueObject()->getDisplayStyle(), 0x80ffd700u);
}
