/*
 * Takes external plug-ins through a slot's whole life: choose puts a description into a slot, the
 * node mirrors the plug-in's parameters and runs its audio, and saving keeps its identifier and
 * state for a later load. Some tests load a real test plug-in, while others replace the loader
 * with a fake or recording one for as long as a ScopedOverride lives. A value set on an entry
 * reaches the plug-in once messages run, so tests pump before they read it there; a change made in
 * the plug-in shows in the entry directly.
 */
#include "support/ExternalHostingFixture.h"

#include <gtest/gtest.h>

using namespace rivetta::test;


TEST_F (ExternalHostingTest, TheTestPluginRunsInASlotAtTheSharedSetup)
{
    EffectsHost host;
    ASSERT_TRUE (choose (host, 0, testPlugin));
    auto* plugin = host.getPluginInSlot (0);
    ASSERT_NE (plugin, nullptr);
    auto& node = *host.getSlot (0)->getNode();
    EXPECT_FALSE (node.isNative());

    // Sample rate, block size and play head come from the shared set-up; the test itself never
    // calls prepareToPlay.
    EXPECT_EQ (plugin->getSampleRate(), 22050.0);
    EXPECT_EQ (plugin->getBlockSize(), 256);
    EXPECT_EQ (plugin->getPlayHead(), &shared->playHead);

    // "Gain" to +6 dB through its entry; the plug-in follows on the message thread.
    node.getParam (0)->setNormalisedValue (0.75f, true, 0.0);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (plugin->getParameters()[0]->getValue() - 0.75f) < 1.0e-6f; }));

    auto [in, out] = runSine (node, 6); // 1536 samples: past the 1000-sample fade-in
    for (int c = 0; c < 2; ++c)
    {
        const auto [lo, hi] = gainRange (in, out, c);
        // The range is -12 to 12 dB, so 0.75 stands for -12 + 0.75 * 24 = 6 dB, a factor of 10^(6
        // / 20) = 1.9953. Lowest and highest gain must both match, which rules out a fade still
        // under way.
        EXPECT_NEAR (lo, 1.9953f, 0.001f);
        EXPECT_NEAR (hi, 1.9953f, 0.001f);
    }

    juce::ValueTree saved ("effect0");
    node.saveState (saved);
    EXPECT_EQ (saved.getProperty ("pluginName").toString(), testPlugin.createIdentifierString());
    EXPECT_TRUE (saved.getProperty ("state").toString().isNotEmpty());
}

TEST_F (ExternalHostingTest, EntriesMirrorThePluginsParameters)
{
    EffectsHost host;
    ASSERT_TRUE (choose (host, 0, testPlugin));
    auto* plugin = host.getPluginInSlot (0);
    ASSERT_NE (plugin, nullptr);
    auto& node = *host.getSlot (0)->getNode();
    const auto& params = plugin->getParameters();
    ASSERT_EQ (node.getNumParams(), params.size()); // 24 and the wrapper's bypass

    auto* gain = node.getParam (0);
    EXPECT_EQ (gain->getName (10), "Gain");
    EXPECT_EQ (gain->getOuterRange().start, -12.0f);
    EXPECT_EQ (gain->getOuterRange().end, 12.0f);
    EXPECT_EQ (gain->getUnits(), "dB");
    // Defaults are compared as proportions from 0 to 1, the form the plug-in itself reports, and
    // not in dB.
    EXPECT_FLOAT_EQ (gain->getValueObject()->getDefaultProportion(), params[0]->getDefaultValue());

    auto* power = node.getParam (1);
    EXPECT_EQ (power->getName (10), "Power");
    EXPECT_EQ (power->getOuterRange().start, 0.0f);
    EXPECT_EQ (power->getOuterRange().end, 1.0f);
    EXPECT_EQ (power->getUnits(), "");
    EXPECT_FLOAT_EQ (power->getNormalisedValue(), params[1]->getValue());

    // Entries added after the first ten are numbered from 1: position 10 is "plugEffectParam11",
    // while the first ten run from "plugEffectParam0" to "plugEffectParam9". The number 10 is left
    // out.
    EXPECT_EQ (node.getParam (10)->getIdentifier().toString(), "plugEffectParam11");

    // Every entry drives the plug-in, past the first ten too.
    node.getParam (0)->setNormalisedValue (0.75f, true, 0.0);
    node.getParam (12)->setNormalisedValue (0.4f, true, 0.0);
    // Entry 0 was set before entry 12, so once the later value has arrived the earlier one is
    // checked without a wait of its own.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (params[12]->getValue() - 0.4f) < 1.0e-6f; }));
    EXPECT_NEAR (params[0]->getValue(), 0.75f, 1.0e-6f);
    EXPECT_EQ (params[0]->getText (params[0]->getValue(), 10), "6.0");

    // The slot's own entries are views of the node's.
    EXPECT_EQ (host.getSlot (0)->getParam (12)->getValueObject(), node.getParam (12)->getValueObject());
}

TEST_F (ExternalHostingTest, ChangesInsideThePluginReachEntriesFromAnyThread)
{
    FakePluginLoader fake;
    // Declared after the fake, so the override ends before the loader it points to is destroyed.
    const ExternalPluginLoader::ScopedOverride use (fake);
    const auto description = fakeDescription ("Inside");
    // The description has to be in the known list before it is chosen; a later test shows that an
    // unlisted one is not loaded.
    shared->knownPluginList.addType (description);

    EffectsHost host;
    ASSERT_TRUE (choose (host, 0, description));
    auto* plugin = fake.lastInstance;
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (host.getPluginInSlot (0), plugin);
    auto& node = *host.getSlot (0)->getNode();

    plugin->getParameters()[3]->setValueNotifyingHost (0.3f);
    // Read without pumping: the entry is updated inside the call that changes the plug-in's
    // parameter.
    EXPECT_NEAR (node.getParam (3)->getNormalisedValue(), 0.3f, 1.0e-6f);

    // Stands for a plug-in that moves a parameter from a thread of its own. Parameter 20 lies
    // beyond the ten entries a node starts with, so an added entry is covered as well.
    struct Mover : public juce::Thread
    {
        explicit Mover (juce::AudioProcessorParameter& p) : juce::Thread ("Plug-in UI"), param (p) {}
        void run() override { param.setValueNotifyingHost (0.6f); }
        juce::AudioProcessorParameter& param;
    } mover (*plugin->getParameters()[20]);

    mover.startThread();
    ASSERT_TRUE (pumpUntil ([&] { return ! mover.isThreadRunning(); }));
    EXPECT_NEAR (node.getParam (20)->getNormalisedValue(), 0.6f, 1.0e-6f);

    // Entries are not host parameters, so nothing is announced to a host.
    EXPECT_LT (node.getParam (20)->getParameterIndex(), 0);

    // The instance was prepared before it ever ran.
    runSine (node, 2);
    EXPECT_GT (plugin->blocksRun.load(), 0);
    EXPECT_FALSE (plugin->ranUnprepared.load());
}

TEST_F (ExternalHostingTest, AFailedLoadLeavesTheBuiltInEffectAsItWas)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    RecordingVST3Loader loader;
    const ExternalPluginLoader::ScopedOverride use (loader);

    auto notListed = testPlugin;
    notListed.fileOrIdentifier = "/nowhere/NotListed.vst3";

    auto deleted = testPlugin; // a listed bundle that has since been deleted
    deleted.fileOrIdentifier = dataRoot.getAppData().getChildFile ("Gone").getChildFile ("RivettaTestGain.vst3").getFullPathName();

    // A directory with a bundle's name and nothing in it; next to it goes an ordinary text file
    // with the same ending. Both exist on disk, unlike the first two cases.
    const auto emptyFolder = dataRoot.getAppData().getChildFile ("Empty").getChildFile ("Broken.vst3");
    emptyFolder.createDirectory();
    const auto textFile = dataRoot.getAppData().getChildFile ("Text").getChildFile ("Broken.vst3");
    textFile.getParentDirectory().createDirectory();
    textFile.replaceWithText ("not a plug-in");

    auto broken = [] (const juce::File& f) {
        auto d = fakeDescription ("Broken");
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = f.getFullPathName();
        return d;
    };

    struct Case
    {
        const char* what;
        juce::PluginDescription description;
        bool listed;
    };

    // Each case starts with a new host that already holds the built-in effect, then asks for a
    // plug-in that cannot load. Everything checked afterwards is about that first effect.
    for (const auto& c : { Case { "not in the list", notListed, false }, Case { "bundle deleted", deleted, true },
                           Case { "empty folder", broken (emptyFolder), true },
                           Case { "text file", broken (textFile), true } })
    {
        SCOPED_TRACE (c.what);
        EffectsHost host;
        ASSERT_TRUE (choose (host, 0, describeEffect (ChainTestEffect::addId)));
        auto* effect = testEffectIn (host, 0);
        ASSERT_NE (effect, nullptr);
        auto& node = *host.getSlot (0)->getNode();
        const auto ownId = node.getIdentifier();
        node.enabled.setValueInUnits (0.0f); // a slot the user switched off stays off

        if (c.listed)
            shared->knownPluginList.addType (c.description);

        // The loader is shared by all the cases, so its record is emptied to count this case
        // alone.
        loader.shown.clear();
        ASSERT_TRUE (choose (host, 0, c.description, false)); // as a loader asks, leaving "enabled" alone
        pumpMessages (50);

        const auto boxes = findAlertWindows();
        // An unlisted description is turned down without a word, while a listed one that fails to
        // load brings up exactly one box.
        ASSERT_EQ (boxes.size(), c.listed ? 1 : 0);
        ASSERT_EQ (loader.shown.size(), c.listed ? 1 : 0);

        if (c.listed)
        {
            EXPECT_EQ (boxes[0]->getName(), "Error");
            EXPECT_TRUE (loader.shown[0].startsWith ("Sorry, Plugin cannot load.\n\n"));
        }

        // Open boxes would be counted again by findAlertWindows in the next case.
        closeAlertWindows();

        // The built-in effect is still there, still sounding, still heard, and still what is saved.
        EXPECT_EQ (testEffectIn (host, 0), effect);
        EXPECT_EQ (node.getIdentifier(), ownId);
        // The slot's wish must go back to the built-in effect as well, and not stay on the plug-in
        // that failed.
        EXPECT_EQ (host.getSlot (0)->getWantedDescription().uniqueId, ChainTestEffect::addId);
        EXPECT_FLOAT_EQ (node.enabled.getValueInUnits(), 0.0f);

        // Switched on again just to hear it; six blocks get past the fade-in, and the effect's
        // added 0.1 must be there.
        node.enabled.setValueInUnits (1.0f);
        auto [in, out] = runSine (node, 6);
        EXPECT_NEAR (out.getSample (0, 100), in.getSample (0, 100) + 0.1f, 1.0e-4f);

        ChangeCounter heard;
        node.addChangeListener (&heard);
        // The node must still be listening to its old effect: a change reported by the effect has
        // to come out as a change message of the node.
        effect->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
        pumpMessages (30);
        EXPECT_GE (heard.count, 1);
        node.removeChangeListener (&heard);

        juce::ValueTree saved ("effect0");
        host.getSlot (0)->saveState (saved);
        EXPECT_EQ (saved.getProperty ("pluginName").toString(), ownId);
        juce::MemoryBlock ownState;
        effect->getStateInformation (ownState);
        // The state is stored as hex text with a space between bytes, so the bytes 0a and ff would
        // read "0a ff". The expected text is made from the effect's own state.
        EXPECT_EQ (saved.getProperty ("state").toString(), juce::String::toHexString (ownState.getData(), (int) ownState.getSize(), 1));

        // The known list outlives the host of this case, so the entry is taken out again before
        // the next one.
        if (c.listed)
            shared->knownPluginList.removeType (c.description);
    }
}

TEST_F (ExternalHostingTest, AFailureOffTheMessageThreadShowsNoBox)
{
    FakePluginLoader fake;
    fake.fail = true;
    fake.showBoxes = true;
    const ExternalPluginLoader::ScopedOverride use (fake);
    const auto description = fakeDescription ("Failing");
    shared->knownPluginList.addType (description);

    EffectsHost host;
    auto& node = *host.getSlot (0)->getNode();

    // Loads on a thread other than the message thread. It keeps its own copy of the description
    // but only refers to the node, so it has to finish before the host goes.
    struct Loader : public juce::Thread
    {
        Loader (PluginEffect& n, const juce::PluginDescription& d) : juce::Thread ("State loader"), node (n), desc (d) {}
        void run() override { node.setExternalPlugin (desc); }
        PluginEffect& node;
        juce::PluginDescription desc;
    } loaderThread (node, description);

    loaderThread.startThread();
    ASSERT_TRUE (pumpUntil ([&] { return ! loaderThread.isThreadRunning(); }));
    pumpMessages (30);
    // One creation shows that the load was really tried, so the missing report is not due to an
    // early refusal.
    EXPECT_EQ (fake.created.load(), 1);
    EXPECT_EQ (fake.reports.load(), 0);
    EXPECT_TRUE (findAlertWindows().isEmpty());
    EXPECT_FALSE (node.hasProcessor());
    EXPECT_EQ (node.getIdentifier(), "");

    // The same failure on the message thread is reported once.
    node.setExternalPlugin (description);
    // The count goes from 0 to 1, so the failure on the other thread was not reported late either.
    EXPECT_EQ (fake.reports.load(), 1);
    EXPECT_EQ (fake.lastReport, "fake failure");
}

TEST_F (ExternalHostingTest, ASavedSlotReloadsThePluginWithItsSettings)
{
    juce::ValueTree session ("track");

    {
        EffectsHost host;
        ASSERT_TRUE (choose (host, 0, testPlugin));
        auto& node = *host.getSlot (0)->getNode();
        ASSERT_TRUE (node.hasProcessor());
        node.getParam (0)->setNormalisedValue (0.75f, true, 0.0);
        auto* plugin = host.getPluginInSlot (0);
        // The plug-in's own state is what gets saved, so the gain must have arrived there before
        // saveState runs.
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (plugin->getParameters()[0]->getValue() - 0.75f) < 1.0e-6f; }));
        node.mix.setValueInUnits (50.0f);
        node.enabled.setValueInUnits (0.0f);
        host.saveState (session);
    }

    EffectsHost reloaded;
    reloaded.loadState (session);
    // Having an instance in the slot is not enough: the request must be finished too before the
    // restored values are read.
    ASSERT_TRUE (pumpUntil ([&] { return reloaded.getPluginInSlot (0) != nullptr && ! reloaded.getSlot (0)->isRequestPending(); }));
    pumpMessages (50);

    auto* plugin = reloaded.getPluginInSlot (0);
    auto& node = *reloaded.getSlot (0)->getNode();
    EXPECT_NEAR (plugin->getParameters()[0]->getValue(), 0.75f, 1.0e-5f);
    EXPECT_NEAR (node.getParam (0)->getNormalisedValue(), 0.75f, 1.0e-5f);

    // The node's own parameters come back through the parameters' saved states, where the
    // framework writes them.
    if (parameterStatesRoundTrip())
    {
        EXPECT_FLOAT_EQ (node.mix.getValueInUnits(), 50.0f);
        EXPECT_FLOAT_EQ (node.enabled.getValueInUnits(), 0.0f);
    }

    // Applied once: a later refresh keeps what the user changes afterwards.
    plugin->getParameters()[0]->setValue (0.25f);
    node.mix.setValueInUnits (80.0f);
    // A saved state that was kept and applied again would put the gain back to 0.75 and the mix to
    // 50.
    ASSERT_TRUE (node.refresh());
    EXPECT_NEAR (plugin->getParameters()[0]->getValue(), 0.25f, 1.0e-5f);
    EXPECT_FLOAT_EQ (node.mix.getValueInUnits(), 80.0f);
}
