#pragma once

#include "dsp/SplitFft.h"
#include "effects/tone/fft/FFTProcessor.h"
#include "framework/InternalPlugin.h"

#include <complex>
#include <vector>

// The built-in "Vocoder" (id 28): a phase-vocoder pitch shifter. Channel 0 is cut into frames of half
// the FFT size N, one hop R = N / 4 apart; every bin's magnitude and measured frequency move by the
// pitch ratio, the frames are resynthesised with continuous phases and overlap-added, and the result
// goes to both outputs. The hops run on the sample count, not on the blocks, so any block lengths give
// the same output, 2 R samples late (the reported latency). The window is the analyser member's; the
// transforms run on split arrays of the same size, with the values JUCE's engine would give.
class Vocoder : public InternalPlugin
{
public:
    static constexpr int id = 28;

    enum ParamIndex
    {
        mixIndex = 0,
        pitchShiftIndex,
        numParams
    };

    Vocoder();
    ~Vocoder() override;

    const juce::String getName() const override { return "Vocoder"; }
    void releaseResources() override {}
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    int getFrameSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hop; }

    FFTProcessor analysisFft;

private:
    void runHop (float pitchRatio) noexcept;

    int fftSize = 0, hop = 0, hopFill = 0;

    // the newest two hops of input, then zeros; the hop being gathered; the hop being played
    std::vector<float> inputFrame, hopInput, hopOutput;
    std::vector<float> olaCurrent;
    std::vector<float> binMagnitude, previousPhase, binFrequency;
    std::vector<float> synthMagnitude, synthFrequency, synthPhase;
    std::vector<int> binTarget;
    float mappedRatio = 0.0f;
    // the transform's frame and spectrum, real and imaginary parts apart
    SplitFft fft;
    std::vector<float> frameRe, frameIm, spectrumRe, spectrumIm;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vocoder)
};
