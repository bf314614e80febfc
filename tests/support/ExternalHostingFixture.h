#pragma once

#include "framework/ViewLink.h"
#include "fxchain/EffectRowRegistry.h"
#include "support/ChangeCounter.h"
#include "support/EffectChainTestSupport.h"
#include "support/ExternalPluginTestSupport.h"

#include <gtest/gtest.h>

// The fixture of the tests that host the test plug-in in a slot, and the probes they share.
namespace rivetta::test
{
inline bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Counts the change messages of one broadcaster.
// The VST3 loader, noting each failure it reports before it shows the box.
struct RecordingVST3Loader : public VST3PluginLoader
{
    void reportLoadFailure (const juce::String& error) override
    {
        shown.add (failureMessage (error));
        VST3PluginLoader::reportLoadFailure (error);
    }

    juce::StringArray shown;
};

// A row that embeds its slot's effect editor, as the effect rows do.
struct EmbeddingRow : public RegisteredEffectRow
{
    explicit EmbeddingRow (PluginReferencer* s) : slot (s) { EffectRowRegistry::add (this); }
    ~EmbeddingRow() override { EffectRowRegistry::remove (this); }

    juce::ReferenceCountedObjectPtr<PluginReferencer> getRegisteredSlot() override { return slot; }
    void switchLoadToggleOff() override { loadToggle = false; }
    void refreshRow() override {}
    void dropEmbeddedEditor() override
    {
        embedding = false;
        EffectRowRegistry::remove (this);
    }

    juce::ReferenceCountedObjectPtr<PluginReferencer> slot;
    bool embedding = true, loadToggle = true;
};

// Whether a parameter's value survives its own saveState / loadState.
inline bool parameterStatesRoundTrip()
{
    MidiParam a ("Probe", { 0.0f, 100.0f }), b ("Probe", { 0.0f, 100.0f });
    a.setValueInUnits (50.0f);
    juce::ValueTree tree ("probe");
    a.saveState (tree);
    b.loadState (tree);
    return b.getValueInUnits() == 50.0f;
}

// A built-in effect that reports, as it is deleted, what still showed it.
struct WatchedEffect : public ChainTestEffect
{
    WatchedEffect() : ChainTestEffect (ChainTestEffect::addId, ChainTestEffect::addTenth, "Watched", true) {}
    ~WatchedEffect() override
    {
        if (onDelete)
            onDelete (*this);
    }

    std::function<void (WatchedEffect&)> onDelete;
};

class ExternalHostingTest : public EffectChainTest
{
protected:
    void SetUp() override
    {
        EffectChainTest::SetUp();
        shared->deviceSetup.set (22050.0, 256);
        testPlugin = scanPlugin (shared->knownPluginList, testPluginBundle());
        ASSERT_EQ (testPlugin.pluginFormatName, "VST3") << testPluginBundle().getFullPathName();
    }

    void TearDown() override
    {
        closeAlertWindows();
        if (auto* views = ViewLink::get())
            views->closeAllWindows();
        pumpMessages (20);
    }

    // Asks for the effect and waits until the request has been applied.
    bool choose (EffectsHost& host, int slot, const juce::PluginDescription& d, bool reset = true)
    {
        host.getSlot (slot)->setEffect (d, reset);
        return pumpUntil ([&] { return ! host.getSlot (slot)->isRequestPending(); });
    }

    // Runs blocks of a 1 kHz sine through the node; answers the last output and its input.
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> runSine (PluginEffect& node, int numBlocks, int blockSize = 256)
    {
        juce::AudioBuffer<float> in, out;

        for (int b = 0; b < numBlocks; ++b)
        {
            in = sineBlock (blockSize, b * blockSize, 22050.0);
            out = in;
            juce::MidiBuffer midi;
            node.processBlock (out, midi);
        }

        return { in, out };
    }

    // out / in over the samples where the input is well away from zero.
    static std::pair<float, float> gainRange (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel)
    {
        float lo = 1.0e9f, hi = -1.0e9f;

        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            const auto x = in.getSample (channel, i);

            if (std::abs (x) > 0.1f)
            {
                const auto g = out.getSample (channel, i) / x;
                lo = std::min (lo, g);
                hi = std::max (hi, g);
            }
        }

        return { lo, hi };
    }

    juce::PluginDescription testPlugin;
};
} // namespace rivetta::test
