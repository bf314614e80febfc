#pragma once

#include "framework/ParameterValueObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class SamplePlayer;

// The audio-thread road of one clip track: Launch, Play and cue events into triggers, entrances and
// stop points on the bar, slice repeats, recording and stacking into the clip, rendering through the
// read head, the node and the effect chain, and the state code.
//
// It runs on the audio thread only and allocates nothing after construction. Commands that belong to
// the message thread (stop, clear, focus, recording, stacking, tempo resync) are posted to it; here the
// road only queues triggers, reads and empties snapshots and sets plain flags.
class SamplePlayerBlockRoad
{
public:
    explicit SamplePlayerBlockRoad (SamplePlayer& owner);

    // The track's process operation.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    void repeatSlice (int numSamples);
    void processParameterEvents (int numSamples);
    void handleEntrances (const juce::AudioPlayHead::PositionInfo& position, int numSamples);
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& work);
    void computeRateRamp (int numSamples);
    void recordBlock (juce::AudioBuffer<float>& work, int numSamples);
    // Ends a recording; a looped one hands its whole bars to the record helper.
    void finishRecording();

    // The fade, fold and cut of a finished loop; the record helper's job, on its own thread.
    void runRecordHelperJob();

    // Longest cue or launch event list handled per block; later events wait for the next block.
    static constexpr int maxEvents = 256;
    static constexpr int maxTriggerGains = 64;

private:
    void queueTrigger (float position, float time, float gain);
    void carryOutRelease();
    bool transportPlays() const;
    double samplesPerBar (const juce::AudioPlayHead::PositionInfo& position) const;

    SamplePlayer& track;
    juce::MidiBuffer workMidi, chainMidi, learnOut;
    juce::Array<ParameterValueObject::ValueSnapshot> events;
    float triggerGains[maxTriggerGains] {};
    int numTriggerGains = 0;
    bool releaseMarked = false;
    juce::uint32 clearedForChangeTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerBlockRoad)
};
