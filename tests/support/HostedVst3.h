#pragma once

// Hosting the built VST3 bundle the way a DAW does: the fixture that loads it with private folders, the
// blocks and transport a host plays, and the host chunk's inner processor tree.
#include "framework/StrictValueTreeReader.h"
#include "support/BuiltDeliverables.h"
#include "support/FakePlayHead.h"
#include "support/TempDataRoot.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rivetta::test
{
inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// The processor's own parameters, before those the wrapper adds (bypass, program, MIDI controller
// stand-ins).
inline juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioProcessor& processor)
{
    juce::Array<juce::AudioProcessorParameter*> params;
    for (auto* p : processor.getParameters())
    {
        const auto name = p->getName (100);
        if (name.startsWith ("MIDI CC") || name == "Bypass" || name == "Program")
            break;
        params.add (p);
    }
    return params;
}

// A host chunk: JUCE's host XML around the component's base64 state, which ends in the plug-in
// wrapper's private trailer.
struct HostChunk
{
    static constexpr size_t magicSize = 15; // "JUCEPrivateData"

    explicit HostChunk (const juce::MemoryBlock& chunk) : xml (StrictValueTreeReader::readXmlFromBinary (chunk.getData(), chunk.getSize()))
    {
        if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
            return;

        auto* component = xml->getChildByName ("IComponent");
        if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText().trim()))
            return;

        processorSize = state.getSize();
        const auto* bytes = static_cast<const char*> (state.getData());
        if (processorSize >= magicSize + 16 && juce::String::createStringFromData (bytes + processorSize - magicSize, (int) magicSize) == "JUCEPrivateData")
        {
            juce::uint64 privateSize = 0;
            std::memcpy (&privateSize, bytes + processorSize - magicSize - 8, 8);
            if (privateSize + magicSize + 16 > processorSize)
                return;
            processorSize -= (size_t) privateSize + magicSize + 16;
        }
        valid = true;
    }

    // The processor's own state tree.
    juce::ValueTree processorTree() const
    {
        return valid ? StrictValueTreeReader::read (state.getData(), processorSize).tree : juce::ValueTree();
    }

    // The chunk with the processor's tree replaced and the trailer kept.
    juce::MemoryBlock withProcessorTree (const juce::ValueTree& tree) const
    {
        if (! valid)
            return {};

        juce::MemoryOutputStream newState;
        tree.writeToStream (newState);
        newState.write (static_cast<const char*> (state.getData()) + processorSize, state.getSize() - processorSize);

        juce::XmlElement copy (*xml);
        auto* newComponent = copy.getChildByName ("IComponent");
        newComponent->deleteAllTextElements();
        newComponent->addTextElement (newState.getMemoryBlock().toBase64Encoding());

        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (copy, chunk);
        return chunk;
    }

    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock state;
    size_t processorSize = 0;
    bool valid = false;
};

inline juce::ValueTree processorTreeFromChunk (const juce::MemoryBlock& chunk)
{
    return HostChunk (chunk).processorTree();
}

// Blocks of a 440 Hz sine in, as a host plays them; the MIDI goes with the first block.
inline juce::AudioBuffer<float> processSine (juce::AudioPluginInstance& instance, int blocks = 1, const juce::MidiBuffer& firstMidi = {})
{
    const auto channels = juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (b * 512 + i) / 44100.0));
        midi.clear();
        if (b == 0)
            midi.addEvents (firstMidi, 0, -1, 0);
        instance.processBlock (buffer, midi);
    }
    return buffer;
}

// Blocks are silent while the instance loads (its settings after start, a state it was given): the
// input passes once the load has ended.
inline bool soundsOnceLoaded (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& out)
{
    return pumpUntil (
        [&] {
            out = processSine (instance, 4);
            return out.getMagnitude (0, 384, 128) > 1.0e-4f;
        },
        20000);
}

// A host transport that moves on by one block each time the test says so.
struct HostTransport : FakePlayHead
{
    HostTransport (double bpm, double ppq) : FakePlayHead (bpm, ppq), startPpq (ppq) { advance (0); }

    void advance (int samples)
    {
        samplesPlayed += samples;
        info.setTimeInSamples (startSample + samplesPlayed);
        info.setPpqPosition (startPpq + (double) samplesPlayed / 44100.0 * *info.getBpm() / 60.0);
    }

    double startPpq;
    juce::int64 startSample = 0, samplesPlayed = 0;
};

// The built bundle through JUCE's VST3 hosting, with the module's folders in a private place.
class HostedVst3Test : public testing::Test
{
protected:
    HostedVst3Test()
    {
        // The module has its own copy of the program's folders, which only the environment reaches. HOME
        // moves too, so anything that ignored the override would show up here instead of the real home.
        folder.createDirectory();
        setenv ("RIVETTA_APP_DATA", appData.getFullPathName().toRawUTF8(), 1);
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        home.createDirectory();
    }

    ~HostedVst3Test() override
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    std::unique_ptr<juce::AudioPluginInstance> create (const juce::PluginDescription& description)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->prepareToPlay (44100.0, 512);
        }
        return instance;
    }

    // The bundle's one plug-in type, as a host's scan finds it.
    juce::PluginDescription scan()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, builtVst3Bundle().getFullPathName());
        return types.size() == 1 ? *types[0] : juce::PluginDescription();
    }

    // The module's data root: its settings, MIDI maps and account cache.
    juce::File moduleDataRoot() const { return appData.getChildFile ("Application Support/Quillmarsh Software"); }

    const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("rivetta-vst3-" + juce::Uuid().toString()) };
    const juce::File appData { folder.getChildFile ("app data") }, home { folder.getChildFile ("home") };
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
};
} // namespace rivetta::test
