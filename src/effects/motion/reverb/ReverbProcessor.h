#pragma once

#include "effects/tone/MemberEffects.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"

// The built-in "Reverb" (id 10): the input passes the auto filter member and JUCE's algorithmic reverb,
// tuned to the prepared rate; the reverberated signal is delayed by "PreDelay" and mixed with the input at
// 0.66 dry and 0.33 wet. A new one starts bypassed. The filter member's settings are saved with it.
class ReverbProcessor : public InternalPlugin
{
public:
    static constexpr int id = 10;
    static constexpr float dryLevel = 0.66f, wetLevel = 0.33f;
    static constexpr double preDelayLineSeconds = 0.5, maxPreDelayMs = 200.0;
    // A tail below endOfTailLevel ends once the input has been below silentInputLevel for tailGateSeconds
    // (longer than the reverb's longest loop), unless the room is frozen.
    static constexpr float endOfTailLevel = 1.0e-5f, silentInputLevel = 1.0e-9f;
    static constexpr double tailGateSeconds = 0.1;

    enum ParamIndex
    {
        mixIndex = 0,
        preDelayIndex,
        sizeIndex,
        dampingIndex,
        widthIndex,
        freezeIndex,
        numParams
    };

    ReverbProcessor();
    ~ReverbProcessor() override;

    const juce::String getName() const override { return "Reverb"; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}

    // The reverb's settings as the last block handed them over: wet only, no dry share.
    juce::Reverb::Parameters getReverbParameters() const noexcept { return applied; }

    AutoFilterProcessor filter;

private:
    juce::Reverb::Parameters parametersNow() const;
    void updateReverb();
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void clearHistory();

    juce::Reverb reverb;
    juce::Reverb::Parameters applied;
    juce::AudioBuffer<float> work, preDelayLine;
    int preDelayWritePosition = 0;
    int silentInputSamples = 0, tailGateSamples = 4410;

    MemberEffects members { *this };
    juce::MidiBuffer memberMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbProcessor)
};
