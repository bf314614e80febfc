#pragma once

#include "dsp/FeedbackRing.h"
#include "dsp/ScopeFifo.h"
#include "dsp/SweepCorrection.h"
#include "dsp/SweptDelay.h"
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/tone/MemberEffects.h"

// The built-in "Flanger" (id 8): the input runs through a delay line whose read point the LFO sweeps, the
// swept copy comes back after a sixteenth of a bar, and the wet image's width is scaled before wet and
// input are mixed at 0.7 each. The LFO runs in stereo with its edges queued for this effect's correctors,
// which band-limit the jumps those edges cause in the delayed signal. Also a member of the ring modulator.
class FlangerProcessor : public InternalPlugin
{
public:
    static constexpr int id = 8;

    enum ParamIndex
    {
        mixIndex = 0,
        depthIndex,
        feedbackIndex,
        freqIndex,
        warpIndex,
        spreadIndex
    };

    FlangerProcessor();
    ~FlangerProcessor() override;

    const juce::String getName() const override { return "Flanger"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}

    int getDelayLineLength() const noexcept { return delay.getLength(); }
    int getFeedbackRingLength() const noexcept { return feedback.getLength(); }
    float getCorrectorRateFactor() const noexcept { return correction.getRateFactor(); }

    WaveGenProcessor lfo;
    // Left and right wet signal for the editor's goniometer, every tenth sample.
    ScopeFifo scopeFifos[2];
    float rateScale = 8.0f;
    bool stepCorrectionEnabled = true;

private:
    void clearAudio();

    MemberEffects members { *this };
    SweptDelay delay;
    FeedbackRing feedback;
    SweepCorrection correction;
    int scopePhase = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerProcessor)
};
