#pragma once

#include "effects/motion/envfollower/EnvFollowerProcessor.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"

// "MadMod" (id 20): an envelope follower listens to the input, and its envelope moves an auto filter's
// cutoff, resonance and LFO and the effect's own dry/wet mix, each by a signed amount. The dry/wet mix is
// applied once, by the framework's "Mix" (which "Mix Mod" modulates); the filter member runs fully wet.
class MadModProcessor : public InternalPlugin
{
public:
    static constexpr int id = 20;

    enum ParamIndex
    {
        mixIndex = 0,
        modeIndex,
        thresholdIndex,
        attackIndex,
        decayIndex,
        sustainIndex,
        releaseIndex,
        attackSlopeIndex,
        releaseSlopeIndex,
        mixModIndex,
        freqModIndex,
        resModIndex,
        lfoFreqModIndex,
        lfoAmpModIndex,
        baseIndex,
        resIndex,
        lfoFreqIndex,
        lfoAmpIndex,
        skewIndex,
        phaseIndex,
        numParams
    };

    MadModProcessor();
    ~MadModProcessor() override;

    const juce::String getName() const override { return "MadMod"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void loadExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    // The follower's envelope after the last block, 0..1.
    float getEnvelope() const noexcept { return lastEnvelope; }

    juce::AudioBuffer<float> work { 2, 512 };
    EnvFollowerProcessor follower;
    AutoFilterProcessor filter;

private:
    void applyMode (bool triggerMode);
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n, juce::MidiBuffer& midi);

    MemberEffects members { *this, MemberEffects::statesOnly };
    juce::MidiBuffer memberMidi;
    float lastEnvelope = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MadModProcessor)
};
