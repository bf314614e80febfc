#pragma once

#include <limits>

#include "framework/ParameterValueObject.h"
#include "looper/AudioClip.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

class EffectChain;
class SamplePlayer;

// The audio-thread road of one clip track: Launch, Play and cue events into triggers, entrances and
// stop points on the bar, slice repeats, recording and stacking into the clip, rendering through the
// read head, the node and the effect chain, and the state code.
//
// It runs on the audio thread only and allocates nothing after prepare. Commands that belong to the
// message thread (stop, clear, focus, recording, stacking, tempo resync) are posted to it; here the
// road only queues triggers, reads and empties snapshots and sets plain flags. Each block reads the
// clip's take of that block: a take published meanwhile is picked up by the next block.
class SamplePlayerBlockRoad
{
public:
    explicit SamplePlayerBlockRoad (SamplePlayer& owner);

    // Reserves what the blocks up to this size need.
    void prepare (int blockSize);

    // The track's process operation.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    void repeatSlice (int numSamples);
    void processParameterEvents (int numSamples);
    void handleEntrances (const juce::AudioPlayHead::PositionInfo& position, int numSamples);
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& work);
    void computeRateRamp (int numSamples);
    void recordBlock (juce::AudioBuffer<float>& work, int numSamples);
    // Ends a recording; a looped one hands its whole bars to the record helper. From the message
    // thread it works on the clip's current take.
    void finishRecording();

    // The fade, fold and cut of a finished loop into a new take; the record helper's job, on its own
    // thread.
    void runRecordHelperJob();

    // The buffer the read head reads: the block's take, as long as it is (empty between blocks).
    juce::AudioBuffer<float>& getClipView() noexcept { return clipView; }

    // Longest cue or launch event list handled per block; later events wait for the next block.
    static constexpr int maxEvents = 256;
    static constexpr int maxTriggerGains = 64;
    // Stack blocks kept while a reader copies the take, written once it is done.
    static constexpr int maxStashedBlocks = 8;

private:
    struct StackWrite
    {
        int writePosition = 0, clipSamples = 0, inputSamples = 0;
        bool stacking = false;
        float decay = 1.0f;
    };

    void queueTrigger (float position, float time, float gain);
    void carryOutRelease();
    bool transportPlays() const;
    double samplesPerBar (const juce::AudioPlayHead::PositionInfo& position) const;
    void adoptTake (AudioClip::Take* take);
    void pointViewAt (AudioClip::Take* take);
    bool takeIsCurrent() const noexcept;
    void writeStack (const StackWrite& write, const float* in0, const float* in1);
    void writeStash();

    SamplePlayer& track;
    juce::MidiBuffer workMidi, chainMidi, learnOut;
    juce::Array<ParameterValueObject::ValueSnapshot> events;
    float triggerGains[maxTriggerGains] {};
    int numTriggerGains = 0;
    bool releaseMarked = false;
    // The sample of this block at which a stopping loop reaches its out-point, -1 for none.
    int stopSample = -1;
    void stopAtTheSample (juce::AudioBuffer<float>& work);
    void runChain (EffectChain& chain, juce::AudioBuffer<float>& work, const juce::MidiBuffer& midi);
    // The loop stops sounding, unless a launch came in meanwhile; the envelope releases.
    void endPlaying();
    juce::uint32 clearedForChangeTime = 0;
    // The parameter change serial the last snapshot check saw.
    std::uint32_t snapshotSerialSeen = 0;
    bool snapshotSerialKnown = false;
    // The rate every entry of the track's rate ramp holds, NaN while the ramp moves.
    float steadyRampRate = std::numeric_limits<float>::quiet_NaN();

    // This block's take, and the rate of the take the head last read.
    AudioClip::Take* blockTake = nullptr;
    const AudioClip::Take* lastTake = nullptr;
    double adoptedRate = 0.0;
    juce::AudioBuffer<float> clipView;
    float silence[2] {};
    float* silencePointers[2] { &silence[0], &silence[1] };

    juce::AudioBuffer<float> stashAudio;
    StackWrite stash[maxStashedBlocks];
    int numStashed = 0;
    const AudioClip::Take* stashTake = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerBlockRoad)
};
