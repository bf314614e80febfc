/*
 * Tests how a slot changes its effect and how a chain goes into a tree and back. Setting, clearing
 * and loading leave a request that is carried out later on the message loop, so the tests pump
 * messages until the result shows. A saved chain holds the slot count and one child per slot, and
 * loading it sends each slot its own request and then its parameter values. A load can add slots
 * but leaves surplus ones in place, emptied.
 */
#include "support/EffectChainTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace rivetta::test;

class PluginReferencerTest : public EffectChainTest
{
};

TEST_F (PluginReferencerTest, RequestsCollapseIntoTheLastAndTheSameEffectOnlyRefreshes)
{
    EffectsHost host;
    auto* slot = host.getSlot (0);
    auto& made = ChainTestEffect::constructed();
    // The checks below compare with these starting counts, so effects made earlier don't matter.
    const auto addsBefore = made[ChainTestEffect::addId], doublesBefore = made[ChainTestEffect::doubleId];

    slot->setEffect (describeEffect (ChainTestEffect::addId), false);
    // No message is pumped between the two calls, so this request replaces the first while it is
    // still waiting, and the first effect is never constructed.
    slot->setEffect (describeEffect (ChainTestEffect::doubleId), false);
    ASSERT_TRUE (pumpUntil ([&] { return ! slot->isRequestPending(); }));
    // Gives a leftover second request time to show itself before the constructions are counted.
    pumpMessages (20);
    EXPECT_EQ (made[ChainTestEffect::addId], addsBefore);
    EXPECT_EQ (made[ChainTestEffect::doubleId], doublesBefore + 1);
    auto* first = host.getPluginInSlot (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Times Two");

    // The slot already holds this effect. Neither the count nor the instance may change, so a
    // pointer to the running effect stays good.
    slot->setEffect (describeEffect (ChainTestEffect::doubleId), false);
    pumpMessages (30);
    EXPECT_EQ (made[ChainTestEffect::doubleId], doublesBefore + 1);
    EXPECT_EQ (host.getPluginInSlot (0), first);

    // An empty name changes nothing.
    auto unnamed = describeEffect (ChainTestEffect::addId);
    unnamed.name = {};
    slot->setEffect (unnamed, false);
    EXPECT_FALSE (slot->isRequestPending());
}

TEST_F (PluginReferencerTest, ClearingEmptiesAnOccupiedSlotAndIgnoresAnEmptyOne)
{
    EffectsHost host;
    host.addSlot();
    auto* slot = host.getSlot (0);

    // This slot never had an effect, so there is nothing to remove and no request is left waiting.
    host.getSlot (1)->clearSlot();
    EXPECT_FALSE (host.getSlot (1)->isRequestPending());

    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    EXPECT_EQ (slot->getNode()->enabled.getValueInUnits(), 1.0f);

    slot->clearSlot();
    EXPECT_EQ (slot->getNode()->enabled.getValueInUnits(), 0.0f); // at once
    EXPECT_TRUE (slot->isClearPending());
    EXPECT_NE (host.getPluginInSlot (0), nullptr); // removed by the request

    ASSERT_TRUE (pumpUntil ([&] { return host.getPluginInSlot (0) == nullptr; }));
    EXPECT_FALSE (slot->isClearPending());

    // With the effect gone, the slot's parameters are back to their placeholder names, "p.0" to
    // "p.9".
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (slot->getParam (i)->getName (10), "p." + juce::String (i));
}

TEST_F (PluginReferencerTest, MenuResultsPickEffectTypesByPosition)
{
    EXPECT_EQ (PluginReferencer::getSortMethod(), 3);

    EffectsHost host;
    auto* slot = host.getSlot (0);
    const auto types = shared->getEffectPluginTypes();
    int k = -1;
    // The position is looked up because it depends on what the list holds. The category is
    // compared too, since a plug-in of another kind may have the same id.
    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).uniqueId == ChainTestEffect::doubleId && types.getReference (i).category == "Native")
            k = i;
    ASSERT_GE (k, 0);

    // With n types the valid positions are 0 to n - 1. These are one below the range, one past its
    // end and one well past it, and each must be ignored without reading the list out of bounds.
    for (const int outside : { -1, types.size(), types.size() + 5 })
    {
        slot->loadFromMenuResult (PluginReferencer::menuIdBase + outside);
        EXPECT_FALSE (slot->isRequestPending()) << outside;
    }

    slot->loadFromMenuResult (PluginReferencer::menuIdBase + k);
    ASSERT_TRUE (pumpUntil ([&] { return host.getPluginInSlot (0) != nullptr; }));
    EXPECT_EQ (host.getPluginInSlot (0)->getName(), "Times Two");
}

TEST_F (PluginReferencerTest, ANativeRequestWithoutIdKeepsTheUsersPluginsAndEachBuiltInOnce)
{
    juce::PluginDescription external;
    external.name = "Scanned Reverb";
    external.fileOrIdentifier = "/plugins/ScannedReverb.vst3";
    external.pluginFormatName = "VST3";
    external.uniqueId = 1234;
    external.category = "Fx";
    // Stands for a plug-in the user has scanned, which must still be listed after the built-in
    // effects are filled in.
    shared->knownPluginList.addType (external);

    juce::PluginDescription request;
    request.name = "Nothing";
    request.category = "Native";
    request.uniqueId = 0;

    EffectsHost host;
    host.getSlot (0)->setEffect (request, false);
    // Asking again must not list the built-in effects a second time.
    host.getSlot (0)->setEffect (request, false);
    pumpMessages (30);

    const auto types = shared->knownPluginList.getTypes();
    int externals = 0;
    std::map<int, int> builtIns;

    for (const auto& t : types)
    {
        if (t.fileOrIdentifier == external.fileOrIdentifier)
            ++externals;
        else if (t.pluginFormatName == "custom" && t.category == "Native")
            ++builtIns[t.uniqueId];
    }

    EXPECT_EQ (externals, 1);
    // The map gives 0 for an id it hasn't seen, so a missing built-in fails here just as a doubled
    // one does.
    for (const int id : { 2, 5, 37, 10, 8, 34, 35, 36, 17, 15, 16, 4, 20, 11, 32, 18, 40, 39, 38, 49 })
        EXPECT_EQ (builtIns[id], 1) << id;
    // No effect goes by the requested name, so the slot stays empty although the list was filled.
    EXPECT_EQ (host.getPluginInSlot (0), nullptr);
}

TEST_F (PluginReferencerTest, SavedChainLoadsIntoANewHostWithItsParameterValues)
{
    // The tree outlives the host that fills it. That host is gone before the load, so the values
    // checked at the end can only come from the tree.
    juce::ValueTree track ("player0");
    {
        EffectsHost host;
        ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
        // A new host has one slot. An effect at index 2 makes it three, with slot 1 left empty in
        // the middle.
        ASSERT_TRUE (putEffect (host, 2, ChainTestEffect::doubleId));
        testEffectIn (host, 0)->getParam (1)->setValueInUnits (0.25f);
        testEffectIn (host, 2)->getParam (2)->setValueInUnits (0.75f);
        host.saveState (track);
        host.saveState (track); // saving again replaces the chain
    }

    // A second "effectsChain" child would mean that the repeated save had added to the tree
    // instead of replacing the chain.
    ASSERT_EQ (track.getNumChildren(), 1);
    const auto chain = track.getChildWithName ("effectsChain");
    EXPECT_EQ ((int) chain.getProperty ("numOfEffects"), 3);
    const auto first = chain.getChildWithName ("effect0");
    EXPECT_TRUE (first.getChildWithName ("linkages").isValid());
    EXPECT_EQ (first.getChildWithName ("linkages").getNumChildren(), 0);
    // The default "absent" tells a missing property from an empty one: an empty slot writes no
    // name at all.
    EXPECT_EQ (chain.getChildWithName ("effect1").getProperty ("pluginName", "absent").toString(), "absent");

    EffectsHost loaded;
    loaded.loadState (track);
    ASSERT_TRUE (pumpUntil ([&] { return loaded.getPluginInSlot (0) != nullptr && loaded.getPluginInSlot (2) != nullptr; }));
    // Lets any late work finish, so that an effect turning up wrongly in slot 1 would be seen.
    pumpMessages (20);
    EXPECT_EQ (loaded.getNumSlots(), 3);
    EXPECT_EQ (loaded.getPluginInSlot (0)->getName(), "Add Tenth");
    EXPECT_EQ (loaded.getPluginInSlot (1), nullptr);
    EXPECT_EQ (loaded.getPluginInSlot (2)->getName(), "Times Two");
    EXPECT_FLOAT_EQ (testEffectIn (loaded, 0)->getParam (1)->getValueInUnits(), 0.25f);
    EXPECT_FLOAT_EQ (testEffectIn (loaded, 2)->getParam (2)->getValueInUnits(), 0.75f);
}

TEST_F (PluginReferencerTest, SavedCountsAreClampedAndSurplusSlotsEmptied)
{
    // The count is kept within 1 to 12: a saved 0 still gives one slot, and 40 gives twelve. It is
    // read straight after the load, so the slots are added within the call.
    for (const auto& [saved, expected] : std::vector<std::pair<int, int>> { { 0, 1 }, { 40, 12 } })
    {
        juce::ValueTree track ("player0");
        track.getOrCreateChildWithName ("effectsChain", nullptr).setProperty ("numOfEffects", saved, nullptr);
        EffectsHost host;
        host.loadState (track);
        EXPECT_EQ (host.getNumSlots(), expected) << saved;
    }

    juce::ValueTree track ("player0");
    {
        EffectsHost two;
        // The second slot stays empty, so the saved chain has a count of 2 but only one named
        // effect.
        two.addSlot();
        ASSERT_TRUE (putEffect (two, 0, ChainTestEffect::addId));
        two.saveState (track);
    }

    EffectsHost five;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (putEffect (five, i, ChainTestEffect::doubleId));

    five.loadState (track);
    ASSERT_TRUE (pumpUntil ([&] {
        // Slot 1 is within the saved count but has no name, and slot 4 is beyond the count: both
        // must end up empty. Slot 0 is checked for null before its name is read, as it may be
        // empty for a moment while its effect is exchanged.
        return five.getPluginInSlot (1) == nullptr && five.getPluginInSlot (4) == nullptr
               && five.getPluginInSlot (0) != nullptr && five.getPluginInSlot (0)->getName() == "Add Tenth";
    }));
    // The saved count of 2 doesn't shrink the host.
    EXPECT_EQ (five.getNumSlots(), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (five.getPluginInSlot (i), nullptr) << i;

    // An empty "pluginName" empties its slot.
    juce::ValueTree emptyName ("player0");
    auto chain = emptyName.getOrCreateChildWithName ("effectsChain", nullptr);
    chain.setProperty ("numOfEffects", 1, nullptr);
    chain.getOrCreateChildWithName ("effect0", nullptr).setProperty ("pluginName", "", nullptr);
    five.loadState (emptyName);
    ASSERT_TRUE (pumpUntil ([&] { return five.getPluginInSlot (0) == nullptr; }));
}

TEST_F (PluginReferencerTest, ALoadThatMeetsABusyNodeIsAppliedOnceTheLockIsFree)
{
    juce::ValueTree track ("player0");
    {
        EffectsHost source;
        ASSERT_TRUE (putEffect (source, 0, ChainTestEffect::addId));
        // Differs from the 0 that a new effect has, so it is visible when the loaded value
        // arrives.
        testEffectIn (source, 0)->getParam (0)->setValueInUnits (0.5f);
        source.saveState (track);
    }

    EffectsHost host;
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId)); // the same effect: the load only refreshes
    auto* effect = testEffectIn (host, 0);
    auto& lock = host.getSlot (0)->getNode()->getLock();

    std::atomic<bool> holding { false }, release { false };
    // The lock has to be held by another thread: a JUCE critical section lets its owner enter
    // again, so holding it here would not keep the load out.
    std::thread other ([&] {
        const juce::ScopedLock sl (lock);
        holding = true;
        while (! release.load())
            juce::Thread::sleep (1);
    });

    // The load must not start before the lock is taken, or it could be applied at once.
    while (! holding.load())
        juce::Thread::sleep (1);

    host.loadState (track);
    // Only this thread can set the release flag, so a load that waited for the lock here would
    // hang the test. It has to put the work off and let the message loop go on.
    pumpMessages (100);
    EXPECT_FLOAT_EQ (effect->getParam (0)->getValueInUnits(), 0.0f); // not yet: the node is busy

    release = true;
    other.join();
    // Nothing asks for the load again: the request that was put off must come back by itself once
    // the lock is free.
    ASSERT_TRUE (pumpUntil ([&] { return effect->getParam (0)->getValueInUnits() == 0.5f; }));
    // Still the same instance, so the values were applied to the running effect and no new one was
    // built.
    EXPECT_EQ (testEffectIn (host, 0), effect);
}

TEST_F (PluginReferencerTest, MidiSettingsGoIntoPlugRefTrees)
{
    EffectsHost host;
    host.addSlot();
    juce::ValueTree settings ("samplePlayer0");
    // One slot from the start and one added make the count 2. Each slot is saved as three nested
    // trees, with the effect's own tree innermost.
    host.saveMidiSettings (settings);
    EXPECT_EQ ((int) settings.getProperty ("numOfEffects"), 2);
    EXPECT_TRUE (settings.getChildWithName ("plugRef1").getChildWithName ("plugRefNode").getChildWithName ("plugEffectNode").isValid());

    // Raises the count past what was saved: trees exist for slots 0 and 1 only.
    settings.setProperty ("numOfEffects", 4, nullptr);
    host.loadSlotReferencesUnlocked (settings);
    EXPECT_EQ (host.getNumSlots(), 4);
    // Loading has written to the tree it was given, adding the missing child for the last new
    // slot.
    EXPECT_TRUE (settings.getChildWithName ("plugRef3").isValid());
}
