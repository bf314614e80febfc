#pragma once

#include "dsp/filters/CrossoverSections.h"
#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"

// The built-in "Multiband Compressor" (id 3): the block is split at 300 and 2200 Hz by fourth-order
// Linkwitz-Riley pairs into a low, a mid and a high band (the low band also takes the all-pass at
// 2200 Hz, so the three always sum to one all-pass), each band runs through its own compressor, and the
// compressed bands are summed and crossfaded with the uncompressed sum by the crossover equaliser's
// "Mix". With no band compressing the output has the input's level at every frequency and mix. The
// bands' main settings are exposed under band-prefixed names; the crossover equaliser only supplies the
// mix value.
class MBandCompressorProcessor : public InternalPlugin
{
public:
    static constexpr int id = 3;
    static constexpr int numBands = 3;
    static constexpr double lowSplitHz = 300.0, highSplitHz = 2200.0;

    enum ParamIndex
    {
        loMixIndex = 0,
        midMixIndex,
        hiMixIndex,
        loThresholdIndex,
        midThresholdIndex = loThresholdIndex + 8,
        hiThresholdIndex = midThresholdIndex + 8,
        numParams = hiThresholdIndex + 8
    };

    // Offsets of a band's entries from its threshold entry.
    enum BandEntry
    {
        thresholdEntry = 0,
        ratioEntry,
        attackEntry,
        releaseEntry,
        lookaheadEntry,
        windowEntry,
        gainEntry,
        kneeEntry
    };

    MBandCompressorProcessor();
    ~MBandCompressorProcessor() override;

    const juce::String getName() const override { return "Multiband Compressor"; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    juce::Component* createUI() override;

    // The entry of a band (0 low, 1 mid, 2 high).
    MidiParam* getBandParam (int band, BandEntry entry) const { return getParam (loThresholdIndex + 8 * juce::jlimit (0, 2, band) + entry); }

    CompressorProcessor highBand, midBand, lowBand;
    MultiBandEQProcessor crossover;

private:
    struct Split
    {
        Dsp::StereoSection low[3], highPass300[2], mid[2], high[2];

        void reset() noexcept;
    };

    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, float mixStart,
                       float mixEnd);

    // the three bands' signals, two channels each, and their uncompressed sum
    juce::AudioBuffer<float> workBufferA, workBufferB;
    Split split;
    float lastMix = 1.0f;

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::MidiBuffer bandMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MBandCompressorProcessor)
};
