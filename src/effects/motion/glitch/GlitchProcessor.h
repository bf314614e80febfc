#pragma once

#include "dsp/ChanceSequence.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "framework/AudioNode.h"
#include "framework/BarBufferExchange.h"

#include <atomic>

// The built-in "Glitch Machine" (id 11): records the input without pause into a ring one bar long, laid
// against the bar. At each sixteenth a chance per step decides whether the sixteenth that has just ended
// is replayed: "Length" bars from its start, "Repeats" passes, each "Decay" dB quieter, by chance
// backwards or transposed with the speed gliding back to normal. The replay runs through a member auto
// filter and a member node (pan, with its pan law) and is added to the dry input.
class GlitchProcessor : public InternalPlugin
{
public:
    static constexpr int id = 11;

    enum ParamIndex
    {
        enabledIndex = 0,
        dryIndex,
        wetIndex,
        lengthIndex,
        repeatsIndex,
        decayIndex,
        panIndex,
        reverseChanceIndex,
        pitchChanceIndex,
        pitchShiftIndex,
        pitchRampIndex,
        firstFilterIndex
    };

    GlitchProcessor();
    ~GlitchProcessor() override;

    const juce::String getName() const override { return "Glitch Machine"; }
    // The last segment chosen, times "Repeats"; 0 while the shared rate is unknown.
    double getTailLengthSeconds() const override;
    void releaseResources() override {}
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;

    // The read position as a share of the bar.
    float getReadPhase() const;
    bool isGlitching() const noexcept { return chances.getLastFiredStep() >= 0; }

    // What the editor reads, without locks. The bar buffer is replaced when the bar length changes:
    // message thread only, read once per paint or tick.
    const juce::AudioBuffer<float>& getBarBuffer() const noexcept { return bars.getPublishedBar(); }
    const BarBufferExchange& getBarExchange() const noexcept { return bars; }
    int getStartPos() const noexcept { return startPos.load(); }
    int getEndPos() const noexcept { return endPos.load(); }
    float getDryLevel (int channel) const noexcept { return dryLevel[channel & 1].load(); }
    float getWetLevel (int channel) const noexcept { return wetLevel[channel & 1].load(); }
    const std::atomic<float>* getDryLevelSource (int channel) const noexcept { return &dryLevel[channel & 1]; }
    const std::atomic<float>* getWetLevelSource (int channel) const noexcept { return &wetLevel[channel & 1]; }

    ChanceSequence chances;
    AutoFilterProcessor filter;
    AudioNode wetNode;

private:
    // Decides at a sixteenth boundary whether step fires, and sets up its segment, direction and pitch.
    bool startGlitch (int step);
    void setRanges();
    float normalisedValueOf (int index) const;
    float valueOf (int index) const;
    static std::unique_ptr<BarBufferExchange::Buffers> makeBars (int barLength);
    static void measureLevels (const juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate, std::atomic<float>* levels);

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::Random random;
    BarBufferExchange bars { makeBars, 1024 };
    juce::AudioBuffer<float> wet { 2, 512 };
    juce::MidiBuffer filterMidi;
    std::atomic<int> startPos { 0 }, endPos { 0 };
    // Bar samples one pass covers, and how far the current pass has come.
    double passLength = 0.0, passProgress = 0.0;
    int repeatCount = 0;
    std::atomic<double> readPos { 0.0 };
    float currentRate = 1.0f, targetRate = 1.0f;
    float lastDryGain = 0.0f, lastWetGain = 0.0f;
    std::atomic<float> dryLevel[2] { { 0.0f }, { 0.0f } }, wetLevel[2] { { 0.0f }, { 0.0f } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchProcessor)
};
