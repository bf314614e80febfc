#pragma once

#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/graphiceq/GraphicEQProcessor.h"

// The built-in "Picante" (id 38): the graphic equaliser, then an optional fixed saturation (tanh at 0 dB
// drive and the cubic soft clip, "Limit") and an optional fixed 8 kHz low-pass ("Filter"). It exposes the
// equaliser's "Q" and band gains. It also holds a compressor, preset for a fast limiting stage, which it
// prepares and saves but does not run. A new one starts bypassed.
class PicanteProcessor : public InternalPlugin
{
public:
    static constexpr int id = 38;
    static constexpr double lowPassHz = 8000.0;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        useLimiterIndex,
        qIndex,
        filterMixIndex,
        firstBandIndex,
        numParams = firstBandIndex + GraphicEQProcessor::numBands
    };

    PicanteProcessor();
    ~PicanteProcessor() override;

    const juce::String getName() const override { return "Picante"; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}

    GraphicEQProcessor equaliser;
    CompressorProcessor compressor;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, bool limit, bool filter);

    juce::AudioBuffer<float> work;
    juce::IIRFilter lowPass[2];

    MemberEffects members { *this };
    juce::MidiBuffer memberMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PicanteProcessor)
};
