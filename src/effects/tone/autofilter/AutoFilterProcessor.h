#pragma once

#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/autofilter/FilterExchange.h"
#include "effects/tone/fft/FFTProcessor.h"

#include <atomic>

// The built-in "AutoFilter" (id 2): one RBJ biquad of a chosen type whose cutoff an embedded LFO sweeps on
// the mel scale, each change gliding over 1024 samples. Far more often than in a slot it is a member of
// another effect, which may wrap its parameters by index, choose its type from the message thread and write
// modulationOffset between blocks.
//
// Types: 1 low pass, 2 high pass, 3 band pass (skirt gain), 4 band pass (0 dB peak), 5 band stop, 6 low
// shelf, 7 high shelf, 8 band shelf, 9 all pass. "Res" drives the design's third parameter through that
// parameter's own control mapping: Q on types 1, 2 and 9, the bandwidth in octaves on 3 to 5, the gain on
// 6 to 8.
class AutoFilterProcessor : public InternalPlugin
{
public:
    static constexpr int id = 2;
    static constexpr int transitionSamples = 1024;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        freqIndex,
        resIndex,
        lfoFreqIndex,
        lfoAmpIndex,
        lfoWarpIndex,
        lfoPhaseIndex
    };

    AutoFilterProcessor();
    ~AutoFilterProcessor() override;

    const juce::String getName() const override { return "AutoFilter"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    void releaseResources() override {}
    juce::Component* createUI() override;
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    // Types 1 to 9 install a new design of that type, carrying over the parameters the old one shares with
    // it; any other number keeps the design. Either way "Freq" and "Res" are applied again and a change
    // message follows. Not the audio thread.
    void setFilterType (int type);
    // The type last asked for (0 after loading a state without one).
    int getFilterType() const noexcept { return filterType.load(); }

    // The design parameter changes and charts address. Message thread.
    const Dsp::Filter& getDesign() const noexcept { return designs.getLatest(); }
    int getNumDesignsAlive() const { return designs.getNumDesignsAlive(); }

    // The cutoff the sweep last wrote, in Hz (0 before the first sweep).
    float getLastSweptCutoff() const noexcept { return lastSweptCutoff; }

    // An owner's modulation of the cutoff in normalised mel units, written between blocks; it acts only
    // while the LFO is enabled.
    float modulationOffset = 0.0f;

    WaveGenProcessor lfo;
    FFTProcessor analyser;

private:
    // Sets the cutoff to "Freq" and the third parameter from "Res"; the caller holds the design lock.
    void applyFreqAndRes (Dsp::Filter& design);
    double getResNative (const Dsp::Filter& design) const;
    void sweep (Dsp::Filter& design, int numSamples);

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    FilterExchange designs;
    std::atomic<int> filterType { 0 };
    std::atomic<bool> resetRequested { false };
    float lastSweptCutoff = 0.0f;
    juce::AudioBuffer<float> scratch { 2, 512 };
    juce::MidiBuffer analyserMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterProcessor)
};
