#pragma once

#include "dsp/WaveOscillator.h"
#include "framework/InternalPlugin.h"

// The low-frequency oscillator of the modulation effects: one WaveOscillator behind automatable parameters
// (frequency in Hz, in bars of the shared tempo or as a note, amplitude, skew, phase, a hard-synced tone
// partial and a pitch offset). Owners render one block of it per audio block and read its work buffer; run on
// its own, it replaces the block with the wave. Only ever a member of another effect.
class WaveGenProcessor : public InternalPlugin
{
public:
    static constexpr int waveGenEffectId = 9;

    enum ParamIndex
    {
        freqIndex = 0,
        ampIndex,
        warpIndex,
        phaseIndex,
        toneIndex,
        toneDepthIndex,
        pitchOffsetIndex
    };

    WaveGenProcessor();
    ~WaveGenProcessor() override;

    const juce::String getName() const override { return "LFO"; }
    void releaseResources() override {}
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override { InternalPlugin::setPlayHead (newPlayHead); }

    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    // Renders n samples of the generator into the work buffer, which the embedding effect then reads.
    void renderBlock (int numSamples);
    // Re-aligns the phase to the bar when the transport starts playing with a frequency in "meas".
    void syncPhaseToPosition (const juce::AudioPlayHead::PositionInfo& position);
    // Converts "Freq" into the oscillator's increment; nothing without a shared sample rate or a play head.
    void updateFrequency();
    // One modulation value per block: advances silently by n samples and reads the wave there.
    float getNextValue (int numSamples);
    // The wave graph of the editors, bound to "Freq" and "Amp" (the caller owns it); none while no screens
    // are installed.
    juce::Component* createWaveGraph();
    // Turns an embedded generator into an audio-rate oscillator: "Freq" as a note, "Amp" in dB.
    void setAudioRate();

    const juce::AudioBuffer<float>& getWorkBuffer() const noexcept { return work; }
    float getFrequency() const noexcept { return oscillator.getFrequency(); }

    WaveOscillator oscillator;
    double cachedTempo = 0.0;
    float lastGain = 0.0f;
    bool lastPlaying = false;

private:
    void declareParameters();
    double getSharedSampleRate() const;
    double measuresToHz (double measures) const;

    juce::AudioBuffer<float> work { 2, 1024 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenProcessor)
};
