/*
 * Checks that an EffectsHost can save its chain of effects and that another host can rebuild it.
 * Two forms of state are covered: the whole chain with the processors' settings, and slot
 * references that carry the settings of the enable switch. Processors arrive some time after they
 * are requested, so the tests pump until a slot is filled before they touch it.
 */
#include "fxchain/EffectsHost.h"

#include "effects/InternalPluginFactory.h"
#include "support/ProcessorTestSupport.h"
#include "support/EffectChainTestSupport.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
// Gives null both for an empty slot and for a processor that is not an InternalPlugin.
InternalPlugin* slotProcessor (EffectsHost& host, int slot)
{
    return dynamic_cast<InternalPlugin*> (host.getPluginInSlot (slot));
}

class EffectsHostStateTest : public EffectChainTest
{
protected:
    // Effect requests are posted: wait until the slot holds its processor.
    bool addAndWait (EffectsHost& host, int slot)
    {
        // The request does not name a slot; the argument just says which one to watch. Callers
        // that fill several slots therefore go upwards from 0.
        host.addPlugin (std::make_unique<juce::PluginDescription> (describeEffect (ChainTestEffect::plainId)));
        return pumpUntil ([&] { return slotProcessor (host, slot) != nullptr; });
    }
};
} // namespace

TEST_F (EffectsHostStateTest, ChainRoundTripRecreatesSlotsAndTheirState)
{
    EffectsHost source;
    source.addSlot();
    ASSERT_TRUE (addAndWait (source, 0));
    slotProcessor (source, 0)->getParam (1)->setValueInUnits (0.7f);

    juce::ValueTree tree ("samplePlayer");
    source.saveState (tree);
    source.saveState (tree); // written again, not twice
    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto chain = tree.getChildWithName ("effectsChain");
    // The empty second slot is counted too, so this is the number of slots and not of processors.
    EXPECT_EQ ((int) chain["numOfEffects"], 2);

    EffectsHost target;
    for (int i = 0; i < 3; ++i)
        target.addSlot();
    for (int slot = 0; slot < 4; ++slot) // slots 0..3 all taken
        ASSERT_TRUE (addAndWait (target, slot));
    target.loadState (tree);

    // The saved chain has 2 slots but the host keeps its 4, so loading empties the surplus slots
    // and does not remove them.
    EXPECT_EQ (target.getNumSlots(), 4);
    ASSERT_TRUE (pumpUntil ([&] { return slotProcessor (target, 0) != nullptr && target.getPluginInSlot (1) == nullptr; }));
    EXPECT_EQ (target.getPluginInSlot (1), nullptr);
    EXPECT_EQ (target.getPluginInSlot (2), nullptr);
    EXPECT_EQ (target.getPluginInSlot (3), nullptr);
    // Fetched after the wait, because loading may have put a new processor in the slot and an
    // earlier pointer could be stale.
    auto* restored = slotProcessor (target, 0);
    // The slot can be filled before its parameters are restored, so the value is awaited as well.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (restored->getParam (1)->getValueInUnits() - 0.7f) < 1.0e-6f && ! restored->isBusy(); }));
}

TEST_F (EffectsHostStateTest, SlotCountsAreHeldBetweenOneAndTwelve)
{
    for (const auto& [stored, expected] : { std::pair<juce::var, int> { 99, 12 }, { -5, 1 }, { juce::var(), 1 } })
    {
        juce::ValueTree tree ("t");
        juce::ValueTree chain ("effectsChain");
        if (! stored.isVoid())
            chain.setProperty ("numOfEffects", stored, nullptr);
        tree.appendChild (chain, nullptr);

        EffectsHost host;
        host.loadState (tree);
        EXPECT_EQ (host.getNumSlots(), expected) << stored.toString();

        juce::ValueTree refs ("playerMidi");
        if (! stored.isVoid())
            refs.setProperty ("numOfEffects", stored, nullptr);
        EffectsHost other;
        // Here the count is read from the given tree itself, whereas loadState() looks for it in
        // the "effectsChain" child.
        other.loadSlotReferencesUnlocked (refs);
        EXPECT_EQ (other.getNumSlots(), expected) << stored.toString();
    }
}

TEST_F (EffectsHostStateTest, SlotReferencesCarryTheEnableSwitchSettings)
{
    EffectsHost source;
    ASSERT_TRUE (addAndWait (source, 0));
    source.getSlot (0)->getNode()->enabled.setInverted (true);

    juce::ValueTree refs ("samplePlayer0");
    source.saveSlotReferences (refs);
    EXPECT_EQ ((int) refs["numOfEffects"], 1);
    EXPECT_TRUE (refs.getChildWithName ("plugRef0").getChildWithName ("plugRefNode").getChildWithName ("plugEffectNode").isValid());

    EffectsHost target;
    ASSERT_TRUE (addAndWait (target, 0));
    target.loadSlotReferencesUnlocked (refs.createCopy());
    EXPECT_TRUE (target.getSlot (0)->getNode()->enabled.isInverted());
}
