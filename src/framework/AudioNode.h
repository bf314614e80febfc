#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "dsp/LevelMeter.h"

#include <atomic>
#include <memory>

class EngineContext;
class MidiParam;

// The mixer stage: volume, pan, solo and mute, the two smoothed channel gains they give, a stereo work
// buffer and input and output meters. Its rate and block size are the process-wide ones, not those of
// whoever owns it. Gains and meters run on the audio thread; the parameters move on the message thread.
class AudioNode : public juce::Value::Listener
{
public:
    AudioNode();
    ~AudioNode() override;

    // Follows the shared rate and block size: grows the own buffer, sets the 10 ms ramp length. Called
    // when the owner prepares, never on the audio thread.
    void prepare();
    // Follows the shared rate only (the ramp length); never allocates, so the audio thread may call it.
    void followSharedRate();

    void updateGains();
    void applyGains (juce::AudioBuffer<float>& buffer);
    void applyGainsToOwnBuffer();

    void measureLevels (const juce::AudioBuffer<float>& buffer);
    void measureInputLevels (const juce::AudioBuffer<float>& buffer);
    // applyGains then measureLevels, in one pass over the samples while the gains hold still.
    void applyGainsAndMeasureLevels (juce::AudioBuffer<float>& buffer);
    // The input meters from a block already measured: one entry per channel.
    void followInputLevels (const BlockLevels* levels, int numChannels, int numSamples);
    // The output meters from the levels another node last measured, when they were measured over these
    // very samples (the two channels at these addresses, this many) and none has been forgotten since.
    bool followLevelsMeasuredBy (AudioNode& other, const juce::AudioBuffer<float>& samples);
    void forgetMeasuredLevels() noexcept { measured = {}; }
    // measureLevels of a two-channel block, from levels already measured over its samples.
    void followOutputLevels (const juce::AudioBuffer<float>& samples, const BlockLevels* levels);
    // Output meters from the own buffer, falling back faster than measureLevels.
    void measureOwnLevels();

    // The four parameters' states, in the order volume, pan, mute, solo.
    void saveState (juce::ValueTree& tree);
    void loadState (juce::ValueTree& tree);

    // Mean of the first two output RMS levels (half the level with one channel).
    float getAverageLevel() const;

    float getLeftGain() const noexcept { return leftGain.getCurrentValue(); }
    float getRightGain() const noexcept { return rightGain.getCurrentValue(); }
    int getRampLength() const noexcept { return rampLength; }
    int getIndex() const noexcept { return index; }

    void valueChanged (juce::Value&) override {}

    std::shared_ptr<EngineContext> context;
    juce::AudioBuffer<float> buffer { 2, 512 };
    std::atomic<float> extraGain { 1.0f }; // set by commands on the message thread, read by the block
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> leftGain, rightGain;

    // One entry per channel, 0..1; written on the audio thread, read by meters on any thread.
    MeterLevels inputRMS, inputPeak, outputRMS, outputPeak;
    int ownLength = 512;

    std::unique_ptr<MidiParam> volume, pan;
    const int index;
    std::unique_ptr<MidiParam> mute, solo;
    // Whether the node offers soloing; the mixing panel shows its solo button only then.
    bool soloEnabled = false;

private:
    void followRate (double sampleRate);
    void applyGainsTo (juce::AudioBuffer<float>& target, int numSamples);

    int rampLength = 0;

    // What measureLevels last measured of a two-channel block, and where.
    struct Measured
    {
        const float* channels[2] {};
        int numSamples = 0;
        BlockLevels levels[2];
    } measured;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioNode)
};
