/*
 * Times a whole processBlock of a plugin whose own process does nothing, which leaves the work
 * InternalPlugin does around it, and then the gain stage of AudioNode alone. Both create a
 * BenchDataRoot first and keep the object under test in an inner scope, so the object is destroyed
 * and the message loop runs briefly before the root goes.
 */
#include "BenchDataRoot.h"
#include <benchmark/benchmark.h>

#include "app/MySharedData.h"
#include "framework/AudioNode.h"
#include "framework/InternalPlugin.h"
#include "framework/ParameterAutomator.h"
#include "platform/AppFolders.h"

namespace
{

class PassThrough : public InternalPlugin
{
public:
    PassThrough()
        : InternalPlugin (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
    {
        for (int i = 0; i < 20; ++i)
            addParam (new MidiParam ("Param " + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));
    }

    // Called here because the overrides of this class are gone once the base destructor runs.
    ~PassThrough() override { stopThreads(); }

    const juce::String getName() const override { return "Pass Through"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }
};

class HostHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (0.0);
        info.setIsPlaying (true);
        return info;
    }
};

void BM_MainInstanceProcessBlock (benchmark::State& state)
{
    BenchDataRoot root;
    // Declared before the processor, so the pointer given to setPlayHead stays valid until the
    // processor is destroyed.
    HostHead head;
    {
        PassThrough processor;
        processor.createEffectsHost();
        processor.finishConstruction();
        processor.setPlayHead (&head);
        processor.prepareToPlay (44100.0, 512);

        // Waits for the work that isBusy reports, so that it does not run into the timed loop.
        while (processor.isBusy())
            juce::Thread::sleep (1);

        auto* automator = processor.getParam (3)->getOrCreateAutomator();
        automator->getDepth()->setValue (50.0f);
        automator->setActive (true);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        juce::Random random (1);

        for (auto _ : state)
        {
            // nextFloat gives [0, 1), so the samples lie in [-0.25, 0.25). The filling is inside
            // the timed loop and counts in the result.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

            midi.clear();
            // Controllers 20 to 27 with values 0 to 70 land on samples 0, 60 and so on up to 420,
            // all inside the block of 512.
            for (int e = 0; e < 8; ++e)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + e, e * 10), e * 60);

            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
BENCHMARK (BM_MainInstanceProcessBlock);

void BM_AudioNodeGains (benchmark::State& state)
{
    BenchDataRoot root;
    {
        const juce::ScopedNoDenormals noDenormals;
        AudioNode node;
        juce::AudioBuffer<float> buffer (2, 512);
        bool muted = false;
        int block = 0;

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 512);

            // The counter is raised first, so block 16 mutes, block 32 unmutes and block 48 mutes
            // again.
            if (++block % 16 == 0)
                node.mute->setValueInUnits ((muted = ! muted) ? 1.0f : 0.0f); // keep some ramps in the mix

            node.updateGains();
            node.applyGains (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
BENCHMARK (BM_AudioNodeGains);
} // namespace
