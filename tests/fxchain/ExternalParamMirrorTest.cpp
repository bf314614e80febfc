/*
 * Tests the link between a node's parameter list and a plug-in's parameters on its own, with a
 * bare list and a fake plug-in in place of a host. rebuild fits the entries to the plug-in and
 * asks a callback for those the list lacks. After that, entryChanged carries a value to the
 * plug-in and pluginParameterChanged brings one back, matched by position.
 */
#include "fxchain/ExternalParamMirror.h"
#include "support/ExternalPluginTestSupport.h"
#include "support/TempDataRoot.h"

namespace
{
using namespace rivetta::test;

// A node's list as it starts: ten plain entries.
struct MirrorList : public ObjectWithParamArray
{
    MirrorList()
    {
        for (int i = 0; i < 10; ++i)
            addParam (new MidiParam ("plugEffectParam" + juce::String (i), { 0.0f, 1.0f }));
    }

    // Serves as rebuild's callback for positions past the end of the list, and notes each one so a
    // test can see where the growth began.
    MidiParam* append (int position)
    {
        appended.add (position);
        return addParam (new MidiParam (ExternalParamMirror::entryNameFor (position), { 0.0f, 1.0f }));
    }

    juce::Array<int> appended;
};

class ExternalParamMirrorTest : public DataRootTest
{
protected:
    MirrorList list;
    FakePluginInstance plugin { fakeDescription ("Mirror") };

    void rebuild()
    {
        ExternalParamMirror::rebuild (list, plugin, [this] (int i) { return list.append (i); });
    }
};

TEST_F (ExternalParamMirrorTest, EntriesTakeThePluginsRangesUnitsAndNames)
{
    // Set before the rebuild, which takes over the plug-in's current values.
    plugin.getParameters()[1]->setValue (0.0f); // "Power" off
    rebuild();

    ASSERT_EQ (list.getNumParams(), 25);
    // Positions 0 to 9 were there already, so the first one asked for is 10 and 15 are added.
    EXPECT_EQ (list.appended.getFirst(), 10);
    EXPECT_EQ (list.getParam (10)->getIdentifier().toString(), "plugEffectParam11");
    EXPECT_EQ (list.getParam (24)->getIdentifier().toString(), "plugEffectParam25");

    auto* gain = list.getParam (0);
    EXPECT_EQ (gain->getName (10), "Gain");
    EXPECT_EQ (gain->getOuterRange().start, -12.0f);
    EXPECT_EQ (gain->getOuterRange().end, 12.0f);
    EXPECT_EQ (gain->getUnits(), "dB");
    // Halfway from -12 to 12 is 0 dB.
    EXPECT_FLOAT_EQ (gain->getValueObject()->getDefaultProportion(), 0.5f);
    EXPECT_FLOAT_EQ (gain->getValueInUnits(), 0.0f);

    auto* power = list.getParam (1);
    EXPECT_EQ (power->getName (10), "Power");
    EXPECT_EQ (power->getOuterRange().start, 0.0f);
    EXPECT_EQ (power->getOuterRange().end, 1.0f);
    EXPECT_EQ (power->getUnits(), "");
    EXPECT_FLOAT_EQ (power->getValueInUnits(), 0.0f);

    // A second plug-in with fewer parameters: surplus entries stay as they were.
    FakePluginInstance small (fakeDescription ("Small"), 3);
    // No callback is needed, as the list is already longer than the plug-in's.
    ExternalParamMirror::rebuild (list, small, nullptr);
    EXPECT_EQ (list.getNumParams(), 25);
    EXPECT_EQ (list.getParam (20)->getName (10), "Plain 21");
}

TEST_F (ExternalParamMirrorTest, RangesOfAnEarlierWiderOrQuantisedEntryAreReplaced)
{
    auto* entry = list.getParam (0);
    entry->setRange (20.0f, 20000.0f);
    entry->setRange (-100.0f, 100.0f); // widened outer range
    entry->setValueInUnits (80.0f);
    // Together with the range above, this leaves behind a widened outer range, a quantised range
    // and beat mode. The rebuild has to clear them all before it sets the new value.
    entry->setQuantisedRange (1, { 0.0f, 4.0f }, false);
    entry->setBeatQuantisation (3);

    rebuild();
    EXPECT_FALSE (entry->getValueObject()->isBeatMode());
    EXPECT_EQ (entry->getOuterRange().start, -12.0f);
    EXPECT_EQ (entry->getOuterRange().end, 12.0f);
    // The old 80 held to the new range would be 12 dB and read 1.0; the plug-in's 0 dB reads 0.5.
    EXPECT_FLOAT_EQ (entry->getNormalisedValue(), 0.5f); // the plug-in's value, not a clamped stale one
}

TEST_F (ExternalParamMirrorTest, ValuesFollowBothWays)
{
    rebuild();

    struct Case
    {
        int position;
        float normalised;
    };

    for (auto c : { Case { 0, 0.75f }, Case { 1, 0.0f }, Case { 12, 0.4f }, Case { 24, 1.0f } })
    {
        SCOPED_TRACE (c.position);
        auto* entry = list.getParam (c.position);
        auto* param = plugin.getParameters()[c.position];

        entry->setNormalisedValue (c.normalised, false, 0.0);
        // True means the plug-in was given a new value. The second call finds it equal and returns
        // false, which keeps the two sides from answering each other endlessly.
        EXPECT_TRUE (ExternalParamMirror::entryChanged (list, plugin, *entry));
        EXPECT_NEAR (param->getValue(), c.normalised, 1.0e-6f);
        EXPECT_FALSE (ExternalParamMirror::entryChanged (list, plugin, *entry)); // no echo

        ExternalParamMirror::pluginParameterChanged (list, c.position, 0.25f);
        EXPECT_NEAR (entry->getNormalisedValue(), 0.25f, 1.0e-6f);
    }

    // The loop left 0.25 here: -12 + 0.25 * 24 = -6 dB.
    EXPECT_NEAR (list.getParam (0)->getValueInUnits(), -6.0f, 1.0e-4f);

    // Positions the list or the plug-in does not have are ignored.
    ExternalParamMirror::pluginParameterChanged (list, 99, 0.5f);
    MidiParam stranger ("stranger", { 0.0f, 1.0f });
    EXPECT_FALSE (ExternalParamMirror::entryChanged (list, plugin, stranger));
}
} // namespace
