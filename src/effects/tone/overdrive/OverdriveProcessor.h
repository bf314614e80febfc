#pragma once

#include "dsp/ScopeFifo.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "effects/tone/overdrive/HarmonicShaper.h"

#include <array>

// The built-in "Overdrive 5" (id 18): a pre-gain, a power curve that raises quiet parts ("Fatten"), the
// cubic soft clip, then four oversampled harmonic shapers of orders 2 to 5 mixed in at their own levels
// ("Dist B" to "Dist E"), their sum freed of DC by a 5 Hz high-pass and clipped again; the result passes the
// four-band equaliser and the compressor members and an output gain, and a decimated mono copy feeds the
// editor's oscilloscope. A new one starts bypassed.
class OverdriveProcessor : public InternalPlugin
{
public:
    static constexpr int id = 18;
    static constexpr int numStages = 4;
    static constexpr int scopeDecimation = 10;
    static constexpr double dcBlockHz = 5.0;

    enum ParamIndex
    {
        enabledIndex = 0,
        mixIndex,
        preGainIndex,
        fattenIndex,
        distBIndex,
        distCIndex,
        distDIndex,
        distEIndex,
        lowIndex,
        midIndex,
        midHiIndex,
        hiIndex,
        thresholdIndex,
        ratioIndex,
        gainIndex,
        numParams
    };

    OverdriveProcessor();
    ~OverdriveProcessor() override;

    const juce::String getName() const override { return "Overdrive 5"; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void loadExtraState (juce::ValueTree state) override;

    // Mono output values, one every scopeDecimation samples, for the editor's oscilloscope.
    ScopeFifo scope;

    CompressorProcessor compressor;
    MultiBandEQProcessor multiBandEq;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void applyPreGainRange();
    void clearHistory();

    // The 5 Hz high-pass, run in double precision: in single precision, with its states snapped to zero one by
    // one, a pole this close to 1 circles at about 1e-5 for seconds after the input stops. The state is cleared
    // as a whole once all of it is below 1e-8, which ends the tail in exact zeros.
    struct DcBlock
    {
        void setCoefficients (const juce::IIRCoefficients& c) noexcept;
        void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }
        void processSamples (float* samples, int numSamples) noexcept;
        // Both channels at once, each exactly as processSamples would.
        static void processPair (DcBlock& left, DcBlock& right, float* l, float* r, int numSamples) noexcept;

        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    // sign (x) |x|^e for one exponent at a time, from tables made when the exponent changes; the same
    // floats as std::pow gives.
    struct PowerTable
    {
        void setExponent (float exponent) noexcept;
        void apply (float* samples, int numSamples) const noexcept;

        static constexpr int nodeBits = 7, nodes = 1 << nodeBits, minExponent = -150, maxExponent = 128;
        float e = -1.0f;
        std::array<double, maxExponent - minExponent + 1> twoToTheK {};
        std::array<double, nodes> nodePower {}, inverseNode {};
        double c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0, c5 = 0.0;
    };

    PowerTable power;
    int scopePhase = 0;
    std::array<HarmonicShaper, numStages> stages;
    juce::AudioBuffer<float> stageInput, harmonics, work;
    DcBlock dcBlock[2];

    MemberEffects members { *this };
    juce::MidiBuffer memberMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverdriveProcessor)
};
