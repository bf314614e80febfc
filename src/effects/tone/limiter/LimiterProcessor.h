#pragma once

#include "effects/tone/compressor/CompressorProcessor.h"

// The built-in "Limiter" (id 16): three compressors in series on one stereo signal, a compress stage
// (levels above the threshold lowered), a gate stage (levels below it lowered further) and an expand
// stage (levels below it raised towards it), run in that order. It exposes each stage's threshold,
// ratio, attack and release and the compress stage's pre and post gain; the stages' other settings are
// made by construction and saved with nothing but these entries.
class LimiterProcessor : public InternalPlugin
{
public:
    static constexpr int id = 16;

    enum ParamIndex
    {
        preGainIndex = 0,
        compThresholdIndex,
        compRatioIndex,
        compAttackIndex,
        compReleaseIndex,
        expThresholdIndex,
        expRatioIndex,
        expAttackIndex,
        expReleaseIndex,
        gateThresholdIndex,
        gateRatioIndex,
        gateAttackIndex,
        gateReleaseIndex,
        postGainIndex,
        numParams
    };

    LimiterProcessor();
    ~LimiterProcessor() override;

    const juce::String getName() const override { return "Limiter"; }
    void releaseResources() override {}
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    CompressorProcessor compressStage, expandStage, gateStage;

private:
    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::MidiBuffer stageMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterProcessor)
};
