#pragma once

#include "dsp/ScopeFifo.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"

#include <vector>

// The built-in "BitCrusher" (id 17): truncates the signal to a number of bits, holds every "Rate
// Reduction"-th sample, adds Gaussian noise (optionally following the crushed signal, "Noise Mode") that
// the auto filter member shapes, and sets the stereo width ("Spread"). Two decimated feeds go to the
// editor's goniometer. A mono block is crushed on its channel only.
class BitCrusherProcessor : public InternalPlugin
{
public:
    static constexpr int id = 17;
    static constexpr int scopeSize = 1000;
    static constexpr int scopeDecimation = 10;
    // Noise is read from a table made in prepare, at a new place every block.
    static constexpr int noiseTableSize = 1 << 16;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        noiseIndex,
        bitsIndex,
        rateReductionIndex,
        noiseModeIndex,
        firstFilterIndex,
        spreadIndex = firstFilterIndex + 8,
        numParams
    };

    BitCrusherProcessor();
    ~BitCrusherProcessor() override;

    const juce::String getName() const override { return "BitCrusher"; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;

    // Filters the noise only.
    AutoFilterProcessor filter;
    // Left and right output values, one every scopeDecimation samples.
    ScopeFifo scopes[2];

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void applyRanges();

    juce::AudioBuffer<float> noise, work;
    std::vector<float> noiseTable;
    juce::Random noiseStart;
    int scopePhase = 0;

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::MidiBuffer memberMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusherProcessor)
};
