/*
 * Supplies plug-ins to hosting tests in two ways: a real VST3 bundle scanned from disk, and fakes
 * built in memory that need no binary. With the fakes, a test sets the loader's public fields
 * first; the loader then builds an instance from a description, applies those settings, remembers
 * the instance and hands over ownership. The instance records what its host does to it, so a test
 * can check layouts, preparation and block counts afterwards.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "fxchain/ExternalPluginLoader.h"

#include <atomic>
#include <functional>

namespace rivetta::test
{
// The bundle of the test VST3 that the build makes next to the tests: <Name>.vst3/Contents/<arch>/<Name>.so.
inline juce::File testPluginBundle()
{
    // Each call climbs one level: from the binary to its architecture folder, then to Contents,
    // then to the .vst3 bundle itself. A change in the bundle's depth must be matched here.
    return juce::File (RIVETTA_TEST_PLUGIN_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

// Scans a bundle into the list as the user's scan would; answers the description found.
inline juce::PluginDescription scanPlugin (juce::KnownPluginList& list, const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    for (auto* d : found)
        list.addType (*d);

    // The array owns the descriptions it found, so the answer is a copy. A bundle with no types
    // gives a default description, whose empty format name a caller can test for.
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

// The warning boxes currently on the desktop.
inline juce::Array<juce::AlertWindow*> findAlertWindows()
{
    juce::Array<juce::AlertWindow*> result;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            result.add (box);

    return result;
}

// Asks each box to end its modal state with result 0. The boxes are collected first because one
// leaving the desktop would shift the indexes of an ongoing walk.
inline void closeAlertWindows()
{
    for (auto* box : findAlertWindows())
        box->exitModalState (0);
}

//==============================================================================
// An in-process stand-in for a hosted plug-in parameter: numeric ones show one decimal of lo..hi,
// switches "Off"/"On".
class FakeParameter : public juce::HostedAudioProcessorParameter
{
public:
    FakeParameter (juce::String n, float low, float high, juce::String unitLabel, bool isSwitch, float initial)
        : paramName (std::move (n)), lo (low), hi (high), label (std::move (unitLabel)), switchParam (isSwitch), value (initial), defaultValue (initial) {}

    juce::String getParameterID() const override { return paramName; }
    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return defaultValue; }
    juce::String getName (int maxLen) const override { return paramName.substring (0, maxLen); }
    juce::String getLabel() const override { return label; }
    juce::String getText (float v, int) const override
    {
        if (switchParam)
            return v < 0.5f ? "Off" : "On";
        // The normalised value maps linearly to the range: 0.75 on -12..12 gives -12 + 0.75 * 24,
        // shown as "6.0".
        return juce::String (lo + v * (hi - lo), 1);
    }
    // Inverse of the numeric text: "6.0" on -12..12 gives (6 + 12) / 24 = 0.75. The range must not
    // be empty, as its width is the divisor.
    float getValueForText (const juce::String& t) const override { return (t.getFloatValue() - lo) / (hi - lo); }

private:
    juce::String paramName;
    float lo, hi;
    juce::String label;
    bool switchParam;
    std::atomic<float> value;
    float defaultValue;
};

// An in-process plug-in: a gain by its "Gain" (-12..12 dB) while "Power" is on, plain parameters up to
// the count asked for (with 0, none at all and no gain), and a record of the layout it was asked to take.
class FakePluginInstance : public juce::AudioPluginInstance
{
public:
    FakePluginInstance (const juce::PluginDescription& d, int numParams = 25, bool takesInput = true)
        // Mono until a layout is taken, so that the host's request is always a change it is asked about.
        : juce::AudioPluginInstance (takesInput ? BusesProperties()
                                                      .withInput ("In", juce::AudioChannelSet::mono(), true)
                                                      .withOutput ("Out", juce::AudioChannelSet::mono(), true)
                                                : BusesProperties().withOutput ("Out", juce::AudioChannelSet::mono(), true)),
          description (d)
    {
        if (numParams <= 0)
            return;

        // Gain and Power must stay first and in this order, since processBlock finds them by index
        // 0 and 1. Any positive count yields at least these two; 25 adds "Plain 3" to "Plain 25".
        addHostedParameter (std::make_unique<FakeParameter> ("Gain", -12.0f, 12.0f, "dB", false, 0.5f));
        addHostedParameter (std::make_unique<FakeParameter> ("Power", 0.0f, 1.0f, "", true, 1.0f));

        for (int i = 2; i < numParams; ++i)
            addHostedParameter (std::make_unique<FakeParameter> ("Plain " + juce::String (i + 1), 0.0f, 1.0f, "", false, 0.0f));
    }

    ~FakePluginInstance() override
    {
        if (onDestroy)
            onDestroy();
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // Each query is logged, including refused ones; the log is mutable because this method is
        // const.
        askedLayouts.add (layout);
        return acceptLayouts;
    }

    void prepareToPlay (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocksRun;
        // The flag catches blocks that arrive before the first prepareToPlay. releaseResources
        // leaves the rate set, so a block after it isn't flagged.
        if (preparedRate <= 0.0)
            ranUnprepared = true;

        // Gain 0.5 gives 0 dB and 0.75 gives +6 dB. With Power below 0.5, or without parameters,
        // the buffer passes unchanged.
        if (getParameters().size() >= 2 && getParameters()[1]->getValue() >= 0.5f)
            buffer.applyGain (juce::Decibels::decibelsToGain (-12.0f + 24.0f * getParameters()[0]->getValue()));
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& data) override
    {
        // One float per parameter in list order with no header, so 25 parameters make 100 bytes.
        // The false makes the stream replace the block's old content rather than append to it.
        juce::MemoryOutputStream out (data, false);
        for (auto* p : getParameters())
            out.writeFloat (p->getValue());
    }

    void setStateInformation (const void* data, int size) override
    {
        juce::MemoryInputStream in (data, (size_t) size, false);
        // Short data sets the leading parameters and leaves the rest at their current values.
        for (auto* p : getParameters())
            if (! in.isExhausted())
                p->setValueNotifyingHost (in.readFloat());
    }

    juce::PluginDescription description;
    mutable juce::Array<BusesLayout> askedLayouts;
    bool acceptLayouts = true;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    std::atomic<int> blocksRun { 0 };
    std::atomic<bool> ranUnprepared { false };
    std::function<void()> onDestroy;
};

// A loader that makes FakePluginInstances, or fails with a given text; counts what it is asked.
class FakePluginLoader : public ExternalPluginLoader
{
public:
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& d, double, int,
                                                               juce::String& error) override
    {
        ++created;
        if (fail)
        {
            error = failText;
            return nullptr;
        }

        // An effect gets an input bus; an instrument gets one only if instrumentHasInput is set.
        auto instance = std::make_unique<FakePluginInstance> (d, numParams, ! d.isInstrument || instrumentHasInput);
        lastInstance = instance.get();
        // Runs before the caller sees the instance, so a test can change acceptLayouts, for
        // example, in time for the host's first layout request.
        if (configure)
            configure (*instance);
        return instance;
    }

    void reportLoadFailure (const juce::String& text) override
    {
        ++reports;
        lastReport = text;
        if (showBoxes)
            ExternalPluginLoader::reportLoadFailure (text);
    }

    bool fail = false;
    juce::String failText { "fake failure" };
    int numParams = 25;
    bool instrumentHasInput = false;
    bool showBoxes = false;
    std::function<void (FakePluginInstance&)> configure;
    std::atomic<int> created { 0 }, reports { 0 };
    juce::String lastReport;
    // Not owned: valid only while the caller keeps the instance alive. A failed request leaves the
    // earlier pointer in place.
    FakePluginInstance* lastInstance = nullptr;
};

// A description of a fake plug-in, as a scan of its format would list it.
inline juce::PluginDescription fakeDescription (const juce::String& name, bool instrument = false)
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    d.pluginFormatName = "Fake";
    d.category = instrument ? "Synth" : "Fx";
    d.manufacturerName = "Fake Works";
    d.fileOrIdentifier = "/fake/" + name + ".vst3";
    d.uniqueId = d.deprecatedUid = name.hashCode();
    d.isInstrument = instrument;
    d.numInputChannels = instrument ? 0 : 2;
    d.numOutputChannels = 2;
    return d;
}
} // namespace rivetta::test
