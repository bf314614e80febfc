#pragma once

#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/tone/MemberEffects.h"

// The built-in "Tremolo" (id 34): the LFO, locked to the bar while the transport plays and "Freq" is in
// measures, moves the level between full and, at full "Depth", silence: gain = 1 - depth (1 - w) / 2 with w
// the LFO's wave in -1..1, so the signal is never inverted and "Depth" 0 leaves it as it is.
class TremoloProcessor : public InternalPlugin
{
public:
    static constexpr int id = 34;

    enum ParamIndex
    {
        mixIndex = 0,
        depthIndex,
        freqIndex,
        skewIndex
    };

    TremoloProcessor();
    ~TremoloProcessor() override;

    const juce::String getName() const override { return "Tremolo"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}

    WaveGenProcessor lfo;

private:
    MemberEffects members { *this };
    float previousDepth = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloProcessor)
};
