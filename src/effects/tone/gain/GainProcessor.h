#pragma once

#include "framework/InternalPlugin.h"

// The built-in "Gain" effect (id 40): one volume control in dB, applied as a linear ramp across
// each block from the previous block's gain, so changes never click. -100 dB is silence.
class GainProcessor : public InternalPlugin
{
public:
    static constexpr int id = 40;

    // Leaves finishConstruction to the factory.
    GainProcessor();
    ~GainProcessor() override;

    const juce::String getName() const override { return "Gain"; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // The linear gain reached at the end of the last block.
    float getLastGain() const noexcept { return lastGain; }

    // The linear gain for a value in dB: 0 at or below -100 dB.
    static float gainForDecibels (float decibels) noexcept;

private:
    float lastGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};
