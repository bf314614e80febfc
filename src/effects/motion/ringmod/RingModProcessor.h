#pragma once

#include "dsp/ScopeFifo.h"
#include "effects/motion/chorus/ChorusProcessor.h"
#include "effects/motion/flanger/FlangerProcessor.h"
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"

// The built-in "RingMod" (id 32): the input times an audio-rate carrier (a stereo wave generator whose
// second channel is inverted), then through three optional sections, each a complete member effect mixed
// by its own "Mix": a flanger, a chorus and an auto filter. All three start switched off.
class RingModProcessor : public InternalPlugin
{
public:
    static constexpr int id = 32;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        freqIndex,
        warpIndex,
        phaseIndex,
        toneIndex,
        toneDepthIndex,
        flangerEnableIndex,
        flangerMixIndex,
        flangerFreqIndex,
        flangerFeedbackIndex,
        chorusEnableIndex,
        chorusMixIndex,
        chorusFreqIndex,
        chorusDepthIndex,
        filterEnableIndex,
        filterMixIndex,
        filterFreqIndex,
        filterResIndex
    };

    RingModProcessor();
    ~RingModProcessor() override;

    const juce::String getName() const override { return "RingMod"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void loadExtraState (juce::ValueTree state) override;

    int getCarrierBlockLength() const noexcept { return carrierBlock.getNumSamples(); }
    int getWorkLength() const noexcept { return work.getNumSamples(); }

    WaveGenProcessor carrier;
    AutoFilterProcessor filter;
    FlangerProcessor flanger;
    ChorusProcessor chorus;
    // The product plus the carrier, every sixteenth sample, for the editor's scope.
    ScopeFifo scopeFifo;

private:
    static bool isOn (InternalPlugin& section);
    void runSection (InternalPlugin& section);

    MemberEffects members { *this };
    juce::AudioBuffer<float> carrierBlock { 2, 1000 }, work { 2, 1000 };
    juce::MidiBuffer memberMidi;
    int scopePhase = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingModProcessor)
};
