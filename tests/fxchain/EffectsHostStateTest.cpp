#include "fxchain/EffectsHost.h"

#include "framework/InternalPluginFactory.h"
#include "framework/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
class Echo : public TestProcessor
{
public:
    Echo() : TestProcessor (2, "Echo") { effectId = 40; }
};

std::unique_ptr<juce::PluginDescription> describeEcho()
{
    auto d = std::make_unique<juce::PluginDescription>();
    d->pluginFormatName = "custom";
    d->uniqueId = 40;
    d->name = "Echo";
    return d;
}

InternalPlugin* slotProcessor (EffectsHost& host, int slot)
{
    return dynamic_cast<InternalPlugin*> (host.getPluginInSlot (slot));
}

class EffectsHostStateTest : public ProcessorTest
{
protected:
    void SetUp() override { registerInternalPluginType (40, [] { return std::make_unique<Echo>(); }); }
};
} // namespace

TEST_F (EffectsHostStateTest, ChainRoundTripRecreatesSlotsAndTheirState)
{
    EffectsHost source;
    source.addSlot();
    source.addPlugin (describeEcho());
    ASSERT_NE (slotProcessor (source, 0), nullptr);
    slotProcessor (source, 0)->getParam (1)->setValueInUnits (0.7f);

    juce::ValueTree tree ("samplePlayer");
    source.saveState (tree);
    source.saveState (tree); // written again, not twice
    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto chain = tree.getChildWithName ("effectsChain");
    EXPECT_EQ ((int) chain["numOfEffects"], 2);
    EXPECT_TRUE (chain.getChildWithName ("effect0").getChildWithName ("PLUGIN").isValid());
    EXPECT_EQ (chain.getChildWithName ("effect1").getNumChildren(), 0);

    EffectsHost target;
    for (int i = 0; i < 3; ++i)
        target.addSlot();
    target.addPlugin (describeEcho());
    target.addPlugin (describeEcho());
    target.addPlugin (describeEcho());
    target.addPlugin (describeEcho()); // slots 0..3 all taken
    target.loadState (tree);

    EXPECT_EQ (target.getNumSlots(), 4);
    ASSERT_NE (slotProcessor (target, 0), nullptr);
    EXPECT_EQ (target.getPluginInSlot (1), nullptr);
    EXPECT_EQ (target.getPluginInSlot (2), nullptr);
    EXPECT_EQ (target.getPluginInSlot (3), nullptr);
    auto* restored = slotProcessor (target, 0);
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
        other.loadSlotReferencesUnlocked (refs);
        EXPECT_EQ (other.getNumSlots(), expected) << stored.toString();
    }
}

TEST_F (EffectsHostStateTest, SlotReferencesCarryTheEnableSwitchSettings)
{
    EffectsHost source;
    source.addPlugin (describeEcho());
    slotProcessor (source, 0)->enabledParam.setInverted (true);

    juce::ValueTree refs ("samplePlayer0");
    source.saveSlotReferences (refs);
    EXPECT_EQ ((int) refs["numOfEffects"], 1);
    EXPECT_TRUE (refs.getChildWithName ("plugRef0").getChildWithName ("plugRefNode").getChildWithName ("plugEffectNode").isValid());

    EffectsHost target;
    target.addPlugin (describeEcho());
    target.loadSlotReferencesUnlocked (refs.createCopy());
    EXPECT_TRUE (slotProcessor (target, 0)->enabledParam.isInverted());
}
