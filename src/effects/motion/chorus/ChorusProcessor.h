#pragma once

#include "dsp/SweepCorrection.h"
#include "dsp/SweptDelay.h"
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/tone/MemberEffects.h"

#include <atomic>

// The built-in "Chorus" (id 15): the input is delayed by 10 to 40 ms, the LFO sweeps the delay, and the
// swept copy is mixed with the input at 0.7 each. With "Stereo" the LFO's second channel is inverted, so the
// two delays swing apart. No feedback. Also a member of the ring modulator.
class ChorusProcessor : public InternalPlugin
{
public:
    static constexpr int id = 15;

    enum ParamIndex
    {
        mixIndex = 0,
        freqIndex,
        delayIndex,
        depthIndex,
        stereoIndex
    };

    ChorusProcessor();
    ~ChorusProcessor() override;

    const juce::String getName() const override { return "Chorus"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void parameterValueChanged (int index, float newValue) override;

    float getCorrectorRateFactor() const noexcept { return correction.getRateFactor(); }

    // What the editor's delay markers show, published by process once per block so that any thread
    // may read them: the centre delay and the left channel's modulation offset of the last block, and
    // the delay line's length, all in samples. The length is 0 until a block has been processed.
    struct Markers
    {
        std::atomic<float> centreDelay { 0.0f };
        std::atomic<double> modulationOffset { 0.0 };
        std::atomic<int> lineLength { 0 };
    };

    Markers markers;

    int getDelayLineLength() const noexcept { return markers.lineLength.load (std::memory_order_relaxed); }
    double getCentreDelay() const noexcept { return (double) markers.centreDelay.load (std::memory_order_relaxed); }
    double getModulationOffset() const noexcept { return markers.modulationOffset.load (std::memory_order_relaxed); }

    WaveGenProcessor lfo;
    float rateScale = 8.0f;
    bool stepCorrectionEnabled = true;

private:
    void clearAudio();

    MemberEffects members { *this };
    SweptDelay delay;
    SweepCorrection correction;
    std::atomic<bool> stereoSwitch { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusProcessor)
};
