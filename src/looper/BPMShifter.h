#pragma once

#include "framework/EngineContext.h"
#include "effects/motion/envelope/ADSR_Generator.h"
#include "dsp/BufferResampler.h"
#include "framework/MidiParam.h"
#include "framework/ParameterValueObject.h"
#include "dsp/OutputRingBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <soundtouch/SoundTouch.h>

#include <atomic>
#include <vector>

// The read head of a clip track. It reads the clip at a per-sample rate, jumps with a fading tail of the
// old position, applies the track's envelope and keeps the track's read, write and sync positions.
//
// The head itself always moves by the rate ramp times "Tempo", so a track stays on the bar. With
// "Tempo" 1 and "Pitch" 0 the clip is read directly; otherwise the head's audio goes through
// SoundTouch, fed from a position that runs ahead of the head by SoundTouch's latency, so the stretched
// or transposed sound stays aligned with the bar.
//
// Threads: process() runs on the audio thread. Seeks, resets and tempo or pitch changes from any other
// thread are handed over and take effect at the start of the next block; only the rendering thread
// touches SoundTouch.
class BPMShifter : public soundtouch::SoundTouch, public ParameterValueObject::Listener
{
public:
    enum ParameterIndex
    {
        loopingIndex = 0,
        freqIndex,
        syncedLengthIndex,
        tempoIndex,
        pitchIndex,
        keyIndex,
        speedIndex,
        syncLockIndex,
        numParameters
    };

    BPMShifter();
    ~BPMShifter() override;

    // Never throws: rates SoundTouch cannot take are clamped for it.
    void prepare (double sampleRate, int blockLength);

    // Renders one block at the ramp's per-sample rates into the output; returns the head's advance.
    // steadyRamp: the caller filled every rate with one value, so the head need not look for changes.
    double process (const juce::Array<float>& rateRamp, juce::AudioBuffer<float>& out, bool steadyRamp = false);

    // Moves the head with a fading tail of the old voice, which starts at the head's current sample (the
    // time within the block is where the head already is). Nothing when the position is the current one,
    // unless it is 0.
    void seek (double position, double timeInBlock, float jumpRate);

    // Points the head at the clip buffer it reads (not owned).
    void setSource (juce::AudioBuffer<float>* newSource);
    juce::AudioBuffer<float>* getSource() const noexcept { return source.load(); }

    // The calling thread renders from now on: seeks from any other thread wait for its next block.
    void claimRenderingThread();
    // True on the thread that renders, and on any thread before one has.
    bool isRenderingThread() const noexcept;

    // Any thread: the envelope enters its release (or stops at once), or is reset to idle. From another
    // thread than the renderer's this takes effect at the renderer's next block, in order with seeks.
    void releaseEnvelope (bool withRelease);
    void resetEnvelope();
    // Rendering thread, at the start of each block of the track, rendered or not: seeks, resets and
    // tempo or pitch changes handed over meanwhile take effect now, never later.
    void beginBlock();
    bool hasRenderingThread() const noexcept { return renderThread.load() != nullptr; }

    // Rendering thread: the source is now held at another rate; read, write and sync positions follow.
    void rescalePositions (double factor);

    // "Freq" 1, "Tempo" 1, "Pitch" 0, and the head before the clip's start.
    void resetParameters();

    // Queues a jump for the next block: to the clip position at the sample time within the block.
    void queueTrigger (float position, float time, float gain);
    int getNumPendingTriggers() const noexcept { return numPendingTriggers.load(); }

    // Sets the virtual tempo (0 is ignored).
    void setTempo (float newTempo);
    void setPitchSemitones (float semitones);

    void setRendered (bool shouldBeRendered) noexcept;
    bool isRendered() const noexcept { return rendered.load(); }

    void parameterValueObjectChanged (ParameterValueObject* changed) override;

    float getReadPosition() const noexcept { return readPosition.load(); }
    // The head itself, for a reader that holds the audio still (the callback lock).
    double getExactReadPosition() const noexcept { return head; }
    // Rendering thread only (or before the first block); other threads seek.
    void setReadPosition (float position);
    // In double: a float loses whole samples past 2^24 (six minutes of take at 44.1 kHz).
    double getWritePosition() const noexcept { return writePosition.load(); }
    void setWritePosition (double position) noexcept { writePosition = position; }
    float getSyncPosition() const noexcept { return syncPosition.load(); }
    void setSyncPosition (float position) noexcept { syncPosition = position; }
    double getPhase() const noexcept { return phase; }

    // SoundTouch's effective values: tempo = virtual tempo / pitch factor, rate = pitch factor.
    double getEffectiveTempo() const noexcept { return effectiveTempo.load(); }
    double getEffectiveRate() const noexcept { return effectiveRate.load(); }

    // How far ahead of the head the stretched sound is fed, in output samples.
    int getLatencySamples() const noexcept { return latencySamples.load(); }

    // True while the block goes through SoundTouch.
    bool isStretching() const noexcept { return stretching; }

    // The eight parameters in declaration order: "looping", "Freq", "syncedLength_Measures", "Tempo",
    // "PitchSemis" (shown as "Pitch"), "Key", "Speed", "sync lock".
    MidiParam* getParam (int index) const noexcept { return params[index]; }
    ParameterValueObject& getValueObject (int index) noexcept
    {
        return *value (juce::jlimit (0, numParameters - 1, index));
    }
    ADSR_Generator& getEnvelope() noexcept { return envelope; }
    const juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    struct Trigger
    {
        float position, time, gain;
    };

    bool hasPendingChanges() const noexcept;
    void applyPendingChanges();
    void applySoundTouchSettings();
    bool wantsStretch() const noexcept;
    void switchVoice (bool toStretch, float rate);

    void seekNow (double position, float jumpRate);
    void renderWithTriggers (const juce::Array<float>& ramp, juce::AudioBuffer<float>& out, int numSamples);
    void renderPiece (const juce::Array<float>& ramp, juce::AudioBuffer<float>& out, int begin, int end);

    // Reads the clip from pos at the given rates into dest; returns the position reached. steady: all
    // the rates are one value.
    double readDirect (BufferResampler& reader,
                       double pos,
                       const float* rates,
                       int count,
                       bool steady,
                       juce::AudioBuffer<float>& dest,
                       int destStart);
    // Copies count samples of the clip from sample first into dest: silence before the clip's start and,
    // unless looping, after its end.
    void copyFromClip (const juce::AudioBuffer<float>& clip,
                       juce::int64 first,
                       int count,
                       juce::AudioBuffer<float>& dest,
                       int destStart);
    void drawStretched (juce::AudioBuffer<float>& dest, int destStart, int count, float rate);
    void feedSoundTouch (float rate);
    void writeStretchedTail (float feedRate);
    void writeDirectCrossfadeTail (float rate);
    // Adds the first length samples of tail into the ring from its read position, fading out linearly.
    void addFadingOut (const juce::AudioBuffer<float>& tail, int length);
    // A tail was written into the ring's next length samples.
    void noteTailInRing (int length) noexcept;

    ParameterValueObject* value (int index) const noexcept { return values.getObjectPointerUnchecked (index); }
    bool isLooping() const noexcept { return value (loopingIndex)->getValue() != 0.0f; }

    std::shared_ptr<EngineContext> context = EngineContext::getShared();
    juce::OwnedArray<MidiParam> params;
    juce::ReferenceCountedArray<ParameterValueObject> values;

    std::atomic<juce::AudioBuffer<float>*> source { nullptr };
    double head = 0.0; // the live read position, advanced piece by piece
    std::atomic<float> readPosition { 0.0f };
    double phase = 0.0;
    std::atomic<double> writePosition { 0.0 };
    std::atomic<float> syncPosition { 0.0f };
    std::atomic<bool> rendered { false };

    juce::Array<Trigger> triggers;
    std::atomic<int> numPendingTriggers { 0 }; // the triggers' count, for threads that only look
    int triggerCapacity = 0;
    juce::CriticalSection lock;

    juce::AudioBuffer<float> segment;
    int segmentCapacity = 0;
    juce::Array<float> pieceRates;
    int rateCapacity = 0;
    juce::AudioBuffer<float> tailBuffer;
    juce::AudioBuffer<float> feedBuffer;
    std::vector<float> constantRates;

    bool steadyBlock = false; // this block's ramp holds one rate
    OutputRingBuffer ring;
    int ringAhead = 0; // how far past its read position the ring may hold a tail
    ADSR_Generator envelope;
    BufferResampler resampler;
    BufferResampler feedResampler;
    bool filtering = true;

    // Stretching.
    bool stretching = false;
    bool needsPrime = true;
    double feedPosition = 0.0;
    int fadeInRemaining = 0;
    int fadeInLength = 0;
    std::vector<float> stInput, stOutput;
    int feedChunk = 256;
    double preparedRate = 44100.0;
    int blockSize = 512;
    double warmedRate = 0.0;
    int warmedChunk = 0;

    // Values handed over from other threads.
    std::atomic<double> targetTempo { 1.0 };
    std::atomic<double> targetPitch { 1.0 };
    double appliedTempo = 1.0, appliedPitch = 1.0;
    std::atomic<double> effectiveTempo { 1.0 }, effectiveRate { 1.0 };
    std::atomic<int> latencySamples { 0 };

    juce::SpinLock mailboxLock;
    bool pendingSeek = false;
    std::atomic<bool> pendingSeekPosted { false }; // set with any mailbox entry, read without the mailbox lock
    double pendingSeekPosition = 0.0;
    float pendingSeekRate = 1.0f;
    enum class EnvelopeCommand
    {
        none,
        release,
        stop
    };
    EnvelopeCommand pendingEnvelope = EnvelopeCommand::none;
    bool pendingEnvelopeAfterSeek = false; // the envelope command came after the pending seek
    void applyEnvelopeCommand (EnvelopeCommand command);
    void postEnvelopeCommand (EnvelopeCommand command);
    template <typename Fn>
    bool runIfRendering (Fn&& fn);
    std::atomic<bool> pendingReset { false };
    std::atomic<bool> pendingPipelineClear { false };
    std::atomic<juce::Thread::ThreadID> renderThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BPMShifter)
};
