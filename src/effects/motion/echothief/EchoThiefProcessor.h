#pragma once

#include "effects/motion/convolution/ConvolutionProcessor.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"

#include <array>
#include <atomic>

// The built-in "EchoThief" (id 36): a convolution reverb over the "EchoThief" collection of impulse
// responses. The wet path is the convolution member, a pre-delay ring, the four-band equaliser and the
// compressor; the effect mixes it with the dry block itself (once: the frame and the slot take its
// output whole), applies "Out" to the whole output, meters it and ends with the cubic soft clip.
// A wet signal that stays above +12 dBFS for 100 ms is taken for a runaway and silences the effect
// until the editor clears the flag.
class EchoThiefProcessor : public InternalPlugin
{
public:
    static constexpr int id = 36;
    static constexpr double maxPreDelayMs = 200.0;
    // +12 dBFS, held for 100 ms
    static constexpr float runawayPeak = 3.98107f;
    static constexpr double runawaySeconds = 0.1;

    enum ParamIndex
    {
        mixIndex = 0,
        preGainIndex,
        preDelayIndex,
        hiIndex,
        midHiIndex,
        midIndex,
        lowIndex,
        volumeIndex,
        numParams
    };

    EchoThiefProcessor();
    ~EchoThiefProcessor() override;

    const juce::String getName() const override { return "EchoThief"; }
    void releaseResources() override {}
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void loadExtraState (juce::ValueTree state) override;
    void saveExtraState (juce::ValueTree state) override;
    // Shares the response the user loaded, and only with the caller's consent: in the background, typed
    // by its extension, in the pack "EchoThief".
    void uploadLinkedAudio (bool userConsents) override;

    // The smoothed RMS output level of a channel (0 or 1), for the meter.
    float getOutputLevel (int channel) const noexcept { return outputLevels[(size_t) juce::jlimit (0, 1, channel)].load(); }
    // Where that level is stored, for a meter that reads it itself.
    const std::atomic<float>* getOutputLevelSource (int channel) const noexcept { return &outputLevels[(size_t) juce::jlimit (0, 1, channel)]; }

    MultiBandEQProcessor multiBandEq;
    CompressorProcessor compressor;
    ConvolutionProcessor convolution;

    // Set by a runaway wet signal; while set, the output is silent. The editor clears it.
    std::atomic<bool> feedbackDetected { false };

private:
    void delayWet (int numSamples) noexcept;
    void resetWetPath() noexcept;
    float outputGain() const noexcept;

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::AudioBuffer<float> work, preDelayLine;
    int preDelayWritePos = 0;
    juce::int64 runawaySamples = 0;
    float lastMix = 0.85f, lastWet = 0.85f, lastOutGain = 1.0f;
    std::array<std::atomic<float>, 2> outputLevels;
    juce::MidiBuffer memberMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoThiefProcessor)
};
