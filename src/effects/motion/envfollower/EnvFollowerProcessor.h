#pragma once

#include "dsp/ScopeFifo.h"
#include "effects/motion/envelope/ADSR_Generator.h"
#include "framework/InternalPlugin.h"

// The "Envelope Follower": turns its input's loudness into a 0..1 envelope that its owner reads from
// output. A block louder than "Threshold" starts the envelope's attack (unless it is already running),
// a quieter one releases it; the audio passes unchanged. Each block it pushes its input level in dB
// into levelFifo and its envelope into envelopeFifo for the editor's graph.
class EnvFollowerProcessor : public InternalPlugin
{
public:
    static constexpr int id = 1;

    enum ParamIndex
    {
        modeIndex = 0,
        thresholdIndex,
        attackIndex,
        decayIndex,
        sustainIndex,
        releaseIndex,
        attackSlopeIndex,
        releaseSlopeIndex
    };

    EnvFollowerProcessor();
    ~EnvFollowerProcessor() override;

    const juce::String getName() const override { return "Envelope Follower"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void saveExtraState (juce::ValueTree) override {}
    void loadExtraState (juce::ValueTree) override {}
    void parameterValueChanged (int index, float newValue) override;

    // The input level of the last block in dB (-100 for silence).
    float getLastLevelDb() const noexcept { return lastLevelDb; }
    // The envelope after the last block, 0..1 (both entries hold it).
    float output[2] { 0.0f, 0.0f };

    ScopeFifo levelFifo, envelopeFifo;
    ADSR_Generator envelope;
    float inputRms[2] { 0.0f, 0.0f };

private:
    float lastLevelDb = -100.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerProcessor)
};
