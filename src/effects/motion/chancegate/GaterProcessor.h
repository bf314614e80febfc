#pragma once

#include "dsp/ChanceSequence.h"
#include "effects/motion/envelope/ADSR_Generator.h"
#include "framework/AudioNode.h"
#include "framework/InternalPlugin.h"

// The "Chance Gate" (id 29): every sixteenth note of the shared transport is a step of a 16-step cycle.
// Entering a step draws against its chance: a fired step restarts the envelope's attack from silence, any
// other step releases it. The envelope's level drives the volume of the gate's own mixer node (-80..+6 dB,
// with the node's pan law), so the audio is chopped in a random pattern whose odds the editor paints.
class GaterProcessor : public InternalPlugin
{
public:
    static constexpr int id = 29;

    enum ParamIndex
    {
        attackIndex = 0,
        releaseIndex
    };

    GaterProcessor();
    ~GaterProcessor() override;

    const juce::String getName() const override { return "Chance Gate"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;

    // The step a position in quarter notes falls in: trunc(4 p) mod 16, keeping the sign.
    static int stepAt (double quarterNotes) noexcept;

    AudioNode node;
    ChanceSequence chances;
    ADSR_Generator envelope;
    // Before the first block no step has fired, so the first block evaluates its own step.
    float previousPosition = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GaterProcessor)
};
