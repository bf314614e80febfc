#pragma once

#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "framework/StrictValueTreeReader.h"
#include "support/FakePlayHead.h"
#include "support/TempDataRoot.h"

#include <functional>
#include <vector>

namespace rivetta::test
{
// A processor with stereo "In"/"Out" buses and a given number of 0..1 parameters whose DSP is a
// replaceable function (pass-through by default).
class TestProcessor : public InternalPlugin
{
public:
    explicit TestProcessor (int numParams = 2, juce::String nameToUse = "Test Processor",
                            bool withInput = true)
        : InternalPlugin (makeBuses (withInput)), name (std::move (nameToUse))
    {
        for (int i = 0; i < numParams; ++i)
            declareParam ("Param " + juce::String (i));
    }

    ~TestProcessor() override { stopThreads(); }

    static BusesProperties makeBuses (bool withInput)
    {
        BusesProperties buses;

        if (withInput)
            buses = buses.withInput ("In", juce::AudioChannelSet::stereo(), true);

        return buses.withOutput ("Out", juce::AudioChannelSet::stereo(), true);
    }

    MidiParam* declareParam (const juce::String& paramName)
    {
        auto* param = new MidiParam (paramName, juce::NormalisableRange<float> (0.0f, 1.0f));
        addParam (param);
        return param;
    }

    const juce::String getName() const override { return name; }
    void prepare (double, int) override { ++prepareCalls; }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++processCalls;

        if (onProcess)
            onProcess (buffer, midi);
    }

    juce::Component* createUI() override
    {
        auto* c = new juce::Component();
        c->setSize (320, 120);
        return c;
    }

    bool isLoading() override { return forceLoading || InternalPlugin::isLoading(); }
    bool isSaving() override { return forceSaving || InternalPlugin::isSaving(); }

    void runLoadSaveJob (int mode, juce::ValueTree tree) override
    {
        if (onLoadSaveJob)
            onLoadSaveJob (mode);
        else
            InternalPlugin::runLoadSaveJob (mode, tree);
    }

    juce::String name;
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)> onProcess;
    std::function<void (int)> onLoadSaveJob;
    std::atomic<bool> forceLoading { false }, forceSaving { false };
    int prepareCalls = 0, processCalls = 0;
};

// A host transport at a fixed position: 100 BPM, quarter note 7.5 of a 3/4 bar, sample 12345, playing.
inline FakePlayHead fixedHostHead()
{
    FakePlayHead head (100.0, 7.5, true, 3);
    head.info.setTimeInSamples (12345);
    return head;
}

inline juce::AudioBuffer<float> constantBuffer (float value, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

    return buffer;
}

// A finished processor with a play head, prepared at 44100 Hz.
inline void setUpProcessor (TestProcessor& p, juce::AudioPlayHead& head, int blockSize = 512)
{
    p.finishConstruction();
    p.setPlayHead (&head);
    p.prepareToPlay (44100.0, blockSize);
}

// Makes the processor the main instance and waits for the settings load it starts to finish.
inline void makeMainInstance (TestProcessor& p)
{
    p.createEffectsHost();

    // the settings load has ended once its status is set and the worker is idle again; the loaded
    // tree is adopted on the message thread
    pumpUntil ([&] { return p.settingsLoadStatus.load() >= 0 && ! p.isBusy(); }, 20000);
}

// Chunks that every processor must refuse, made from one of its valid chunks: four zero bytes, the chunk
// cut at 20 offsets, with 16 bytes appended, a tree of another processor ("Reverb"), its XML-in-binary
// form cut short, and 1000 random chunks of 1..4096 bytes from a fixed seed.
inline std::vector<juce::MemoryBlock> makeBadChunks (const juce::MemoryBlock& valid)
{
    std::vector<juce::MemoryBlock> bad;
    bad.push_back (juce::MemoryBlock (4, true));

    for (int i = 0; i < 20; ++i)
        bad.emplace_back (valid.getData(), (size_t) (1 + (int) valid.getSize() * i / 20));

    {
        auto longer = valid;
        longer.append (juce::MemoryBlock (16, true).getData(), 16);
        bad.push_back (longer);
    }
    {
        juce::ValueTree reverb ("Reverb");
        reverb.appendChild (juce::ValueTree ("Always").setProperty ("value", 0.1, nullptr), nullptr);
        juce::MemoryOutputStream out;
        reverb.writeToStream (out);
        bad.push_back (out.getMemoryBlock());
    }
    {
        juce::MemoryBlock xmlChunk;
        juce::AudioProcessor::copyXmlToBinary (*StrictValueTreeReader::read (valid).tree.createXml(), xmlChunk);
        bad.emplace_back (xmlChunk.getData(), xmlChunk.getSize() - 40);
    }

    juce::Random random (20261215);

    for (int i = 0; i < 1000; ++i)
    {
        juce::MemoryBlock noise ((size_t) (1 + random.nextInt (4096)), false);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        bad.push_back (noise);
    }

    return bad;
}

class ProcessorTest : public DataRootTest
{
protected:
    FakePlayHead hostHead = fixedHostHead();
};
} // namespace rivetta::test
