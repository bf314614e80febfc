#pragma once

#include "dsp/filters/CrossoverSections.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/fft/FFTProcessor.h"

#include <array>
#include <atomic>

// The built-in "MultiBand EQ" (id 5): four bands split at 300, 1200 and 2200 Hz, each scaled by its own
// gain (ramped over 10 ms), summed again, then a spectrum analyser. The split is a tree of fourth-order
// Linkwitz-Riley pairs in which every band also takes the all-passes of the crossovers it does not
// pass through, so the bands always sum to one all-pass: with every gain at 0 dB the magnitude is flat
// at any rate. "Mix" is applied here against that same all-pass (a raw dry share would notch the
// crossovers), so the effect is flat at any mix. The overdrive and the impulse-response reverb hold it
// as their tone stage; the multiband compressor takes its "Mix".
class MultiBandEQProcessor : public InternalPlugin
{
public:
    static constexpr int id = 5;
    static constexpr int numBands = 4;
    static constexpr int curveSize = 64;
    static constexpr double crossoverHz[3] = { 300.0, 1200.0, 2200.0 };

    enum ParamIndex
    {
        mixIndex = 0,
        lowIndex,
        midIndex,
        midHiIndex,
        hiIndex,
        freqLoIndex,
        freqHiIndex,
        numParams
    };

    MultiBandEQProcessor();
    ~MultiBandEQProcessor() override;

    const juce::String getName() const override { return "MultiBand EQ"; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}

    // The linear magnitude at curveSize frequencies evenly spaced in mel from 20 Hz (one step short of
    // 20 kHz): the complex sum of the four band paths, each times its current smoothed gain, at the
    // prepared rate. For the editors; any thread but the audio thread.
    std::array<float, curveSize> computeResponseCurve() const;
    // The frequency of a curve point.
    static double curveFrequency (int point) noexcept;

    // The gain a band runs at now (linear), as the last block left it.
    float getSmoothedGain (int band) const noexcept { return smoothedGains[(size_t) juce::jlimit (0, numBands - 1, band)].load(); }

    FFTProcessor analyser;

private:
    // Both channels' sections, path by path: the low band (split at 300, then the all-passes at 1200 and
    // 2200), the high part at 300, the mid band (its split at 1200, then the all-pass at 2200), the high
    // part at 1200, the mid-high band (its split at 2200) and the top.
    struct Tree
    {
        Dsp::StereoSection low[4], highPass300[2], mid[3], highPass1200[2], midHi[2], highPass2200[2];

        void reset() noexcept;
    };

    float targetGainOf (int band) const noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, float mixStart, float mixEnd) noexcept;

    Tree tree;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, numBands> ramps;
    std::array<std::atomic<float>, numBands> smoothedGains;
    float lastMix = 1.0f;
    // the low, mid and mid-high bands of both channels; the top stays in the block itself
    juce::AudioBuffer<float> bandBuffer;
    std::atomic<double> curveRate { 44100.0 };

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::MidiBuffer analyserMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiBandEQProcessor)
};
