#pragma once

#include "effects/tone/MemberEffects.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"

#include <array>
#include <memory>

// One tap of the delay: its filter (the tap is handed to the editor's chart and to the state calls as
// that filter), its ten-second line and the echo of the current block.
struct DelayTap : public AutoFilterProcessor
{
    DelayTap();

    juce::AudioBuffer<float> line { 2, 10240 }, scratch { 2, 512 };
    double writePos = 0.0;
    double delaySamples = 1000.0, offsetSamples = 0.0;
    // The read distance of the last block, the start of the next crossfade.
    double prevDelaySamples = 1000.0, prevOffsetSamples = 0.0;
    float lastFeedbackGain = 0.0f;
    double prevPanGain[2] = { 0.0, 0.0 };
    juce::MidiBuffer midi;
};

// The built-in "Delay" (id 4): two tempo-synced taps, each with a delay time and an offset in bars,
// feedback taken before its filter, a level and a pan position. The input goes into both lines; each tap
// reads its echo, feeds it back, filters it and adds its mono sum, panned, on top of the dry input. A
// time change crossfades the old echo into the new one over a block; a pause of more than half a second
// empties the lines; an output that runs away empties everything.
class DelayProcessor : public InternalPlugin
{
public:
    static constexpr int id = 4;
    static constexpr int numTaps = 2;
    static constexpr int paramsPerTap = 9;

    enum ParamIndex
    {
        enabledIndex = 0,
        wetIndex,
        dryIndex,
        // tap n's rows sit at firstTapIndex + paramsPerTap * (n - 1) + these
        firstTapIndex = 3
    };

    enum TapParam
    {
        gainParam = 0,
        feedbackParam,
        timeParam,
        offsetParam,
        panParam,
        sweepParam,
        resParam,
        lfoRateParam,
        lfoAmountParam
    };

    static constexpr int indexOf (int tap, TapParam p) noexcept { return firstTapIndex + paramsPerTap * tap + (int) p; }

    DelayProcessor();
    ~DelayProcessor() override;

    const juce::String getName() const override { return "Delay"; }
    double getTailLengthSeconds() const override { return 10.0; }
    void releaseResources() override {}
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    // Turns each tap's "Time" and "Offset" into samples at the shared tempo, meter and rate.
    void updateDelayTimes();

    DelayTap& getTap (int index) noexcept { return *taps[(size_t) index]; }

    // The clock reading of the last block (milliseconds).
    juce::int64 getLastBlockTime() const noexcept { return lastBlockTime; }

private:
    double toMilliseconds (MidiParam& param, double bpm, int beatsPerBar) const;
    void clearLines();

    std::array<std::unique_ptr<DelayTap>, numTaps> taps;
    MemberEffects members { *this, MemberEffects::playHeadOnly };
    double lastBpm = 120.0;
    juce::int64 lastBlockTime = 0;
    float lastDryGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayProcessor)
};
