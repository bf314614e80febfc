#include "framework/EngineContext.h"
#include "fxchain/ExternalPluginLoader.h"
#include "fxchain/PluginCrashGuard.h"
#include "support/ExternalPluginTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>
#include <cstdlib>

namespace
{
using namespace rivetta::test;

// Peak of a block's second half, where a sine of a few cycles has passed its maximum.
float peakOfSecondHalf (const juce::AudioBuffer<float>& b, int channel)
{
    const auto half = b.getNumSamples() / 2;
    return b.getMagnitude (channel, half, b.getNumSamples() - half);
}

juce::AudioBuffer<float> sineBlock (int numSamples, double rate, double frequency)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}

class ExternalPluginLoaderTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        shared = EngineContext::getShared();
        shared->deviceSetup.set (22050.0, 256);
    }

    std::shared_ptr<EngineContext> shared;
};

TEST_F (ExternalPluginLoaderTest, TheTestPluginIsInstantiatedPreparedAndHeld)
{
    const auto description = scanPlugin (shared->knownPluginList, testPluginBundle());
    ASSERT_EQ (description.pluginFormatName, "VST3") << testPluginBundle().getFullPathName();
    EXPECT_EQ (description.fileOrIdentifier, testPluginBundle().getFullPathName());

    auto result = ExternalPluginLoader::getCurrent().instantiate (description.createIdentifierString(), *shared);
    ASSERT_TRUE (result.known);
    ASSERT_NE (result.instance, nullptr) << result.error;
    auto& plugin = *result.instance;

    // At the shared rate and size, not raised to 44100, and on the shared play head.
    EXPECT_EQ (plugin.getSampleRate(), 22050.0);
    EXPECT_EQ (plugin.getBlockSize(), 256);
    EXPECT_EQ (plugin.getPlayHead(), &shared->playHead);
    EXPECT_EQ (plugin.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin.getMainBusNumOutputChannels(), 2);

    // 24 of its own and the wrapper's bypass; no MIDI-controller parameters.
    const auto& params = plugin.getParameters();
    ASSERT_EQ (params.size(), 25);
    EXPECT_EQ (params[0]->getName (10), "Gain");
    EXPECT_EQ (params[0]->getText (0.0f, 10), "-12.0");
    EXPECT_EQ (params[0]->getText (1.0f, 10), "12.0");
    EXPECT_EQ (params[0]->getLabel(), "dB");
    EXPECT_EQ (params[1]->getText (0.0f, 10), "Off");
    EXPECT_EQ (params[1]->getText (1.0f, 10), "On");

    // +6 dB on a 1 kHz sine.
    params[0]->setValue (0.75f);
    juce::MidiBuffer midi;
    auto block = sineBlock (256, 22050.0, 1000.0);
    for (int i = 0; i < 3; ++i) // parameter changes reach a VST3 processor with the next block
    {
        block = sineBlock (256, 22050.0, 1000.0);
        plugin.processBlock (block, midi);
    }
    EXPECT_NEAR (peakOfSecondHalf (block, 0) / 0.5f, 1.9953f, 0.002f);
    EXPECT_NEAR (peakOfSecondHalf (block, 1) / 0.5f, 1.9953f, 0.002f);

    // Nothing is left in the crash list after a load that returned.
    EXPECT_FALSE (PluginCrashGuard::readList().contains (description.fileOrIdentifier));
}

TEST_F (ExternalPluginLoaderTest, FailuresGiveNoInstance)
{
    // Not in the known list: not even an attempt.
    FakePluginLoader fake;
    auto unknown = fake.instantiate ("VST3-Nothing-1-2", *shared);
    EXPECT_FALSE (unknown.known);
    EXPECT_EQ (fake.created.load(), 0);

    // A listed bundle that is gone, an empty folder and a text file named like a bundle.
    auto gone = testPluginBundle().getParentDirectory().getChildFile ("Missing.vst3");
    auto emptyFolder = dataRoot.getAppData().getChildFile ("Broken.vst3");
    emptyFolder.createDirectory();
    auto textFile = dataRoot.getAppData().getChildFile ("Text").getChildFile ("Broken.vst3");
    textFile.getParentDirectory().createDirectory();
    textFile.replaceWithText ("no plug-in here");

    for (const auto& file : { gone, emptyFolder, textFile })
    {
        SCOPED_TRACE (file.getFullPathName());
        auto description = fakeDescription ("Broken");
        description.pluginFormatName = "VST3";
        description.fileOrIdentifier = file.getFullPathName();
        shared->knownPluginList.addType (description);

        auto result = ExternalPluginLoader::getCurrent().instantiate (description.createIdentifierString(), *shared);
        EXPECT_TRUE (result.known);
        EXPECT_EQ (result.instance, nullptr);
        EXPECT_FALSE (PluginCrashGuard::readList().contains (file.getFullPathName()));
        shared->knownPluginList.removeType (description);
    }

    // The failure text shown to the user.
    EXPECT_EQ (ExternalPluginLoader::failureMessage ("why"), "Sorry, Plugin cannot load.\n\nwhy");
}

TEST_F (ExternalPluginLoaderTest, AsksForAStereoLayoutWithoutInputForAnInstrument)
{
    FakePluginLoader fake;
    const ExternalPluginLoader::ScopedOverride use (fake);
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case
    {
        bool instrument, accept;
    };

    for (auto c : { Case { true, true }, Case { false, true }, Case { false, false } })
    {
        SCOPED_TRACE (juce::String (c.instrument ? "instrument" : "effect") + (c.accept ? "" : ", refusing"));
        const auto description = fakeDescription (c.instrument ? "Synth" : "Fx", c.instrument);
        shared->knownPluginList.addType (description);
        fake.configure = [&] (FakePluginInstance& p) { p.acceptLayouts = c.accept; };

        auto result = ExternalPluginLoader::getCurrent().instantiate (description.createIdentifierString(), *shared);
        ASSERT_NE (result.instance, nullptr);
        auto* plugin = dynamic_cast<FakePluginInstance*> (result.instance.get());
        ASSERT_FALSE (plugin->askedLayouts.isEmpty());
        const auto& asked = plugin->askedLayouts.getLast();

        EXPECT_EQ (asked.inputBuses.size(), c.instrument ? 0 : 1);
        if (! c.instrument)
            EXPECT_EQ (asked.inputBuses[0], stereo);
        ASSERT_EQ (asked.outputBuses.size(), 1);
        EXPECT_EQ (asked.outputBuses[0], stereo);

        // Whatever the answer, the load goes on to a prepared instance.
        EXPECT_EQ (plugin->getMainBusNumOutputChannels(), c.accept ? 2 : 1);
        EXPECT_EQ (plugin->preparedRate, 22050.0);
        EXPECT_EQ (plugin->preparedBlock, 256);
        EXPECT_EQ (plugin->getPlayHead(), &shared->playHead);
    }

    // An instrument whose instance has an input bus gets it switched off.
    fake.configure = nullptr;
    fake.instrumentHasInput = true;
    const auto synth = fakeDescription ("Synth2", true);
    shared->knownPluginList.addType (synth);
    auto result = ExternalPluginLoader::getCurrent().instantiate (synth.createIdentifierString(), *shared);
    auto* plugin = dynamic_cast<FakePluginInstance*> (result.instance.get());
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->askedLayouts.getLast().inputBuses.size(), 1);
    EXPECT_TRUE (plugin->askedLayouts.getLast().inputBuses[0].isDisabled());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
}
} // namespace
