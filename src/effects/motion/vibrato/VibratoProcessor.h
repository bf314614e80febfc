#pragma once

#include "dsp/FeedbackRing.h"
#include "dsp/ScopeFifo.h"
#include "dsp/SweptDelay.h"
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "effects/tone/MemberEffects.h"

// The built-in "Vibrato" (id 35): the signal is read from a delay line of one bar whose delay of "Depth"
// milliseconds the LFO sweeps, which bends its pitch; the swept signal comes back after a sixteenth of a
// bar by "Feedback" and its width is set by "Spread". The output is the swept signal alone: the frame's
// "Mix" brings the dry signal back.
class VibratoProcessor : public InternalPlugin
{
public:
    static constexpr int id = 35;

    enum ParamIndex
    {
        mixIndex = 0,
        depthIndex,
        feedbackIndex,
        freqIndex,
        skewIndex,
        spreadIndex
    };

    VibratoProcessor();
    ~VibratoProcessor() override;

    const juce::String getName() const override { return "Vibrato"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}

    int getDelayLineLength() const noexcept { return delay.getLength(); }
    int getFeedbackRingLength() const noexcept { return feedback.getLength(); }

    WaveGenProcessor lfo;
    // Left and right output for the editor's goniometer, every tenth sample.
    ScopeFifo scopeFifos[2];

private:
    void clearAudio();

    MemberEffects members { *this };
    SweptDelay delay;
    FeedbackRing feedback;
    int scopePhase = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoProcessor)
};
