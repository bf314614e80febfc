#pragma once

#include "platform/SeqLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

// The program's own transport. It either runs by itself, one block at a time at its own tempo, or mirrors
// a host's position. Written on the audio thread once per block and published whole: any thread reads a
// consistent position without a lock, from just before or just after the current block. The tempo lives
// apart in an atomic: the screens set it on the message thread without taking the position's writer
// turn, and the audio thread advances by whatever tempo is set at that moment.
class CustomPlayHead : public juce::AudioPlayHead, public juce::ChangeBroadcaster
{
public:
    CustomPlayHead();
    ~CustomPlayHead() override = default;

    // Always a position: a copy of the current one.
    juce::Optional<PositionInfo> getPosition() const override;

    double getBpm() const noexcept;           // 120 when no tempo is set
    double getPpqPosition() const noexcept;   // 0 when unset
    int getTimeSigNumerator() const noexcept; // 4 when no time signature is set
    // The beat within the bar, counted from 1 in quarter notes (0 or less for negative positions).
    int getBeatInBar() const noexcept;
    // The ppq position of the current block's first sample: before the last advance, or as the host
    // gave it.
    double getBlockStartPpq() const noexcept { return state.load().previousPpq; }
    // The ppq position where the next block starts: after an advance the position itself; after a copy,
    // the host's position moved on by the block it was copied for. A jump made between blocks lands there.
    double getNextBlockPpq() const noexcept { return state.load().nextBlockPpq; }

    // Any thread: the tempo every later read and advance uses.
    float setBpm (float bpm) noexcept;

    // Runs the transport by one block of the given length.
    void advance (int numSamples, float sampleRate) noexcept;
    // Mirrors the host's position; a null host, or one without a position, changes nothing. A part of a
    // longer host block that starts offsetSamples into it takes the host's position moved on by that
    // many samples at the rate.
    // numSamples is the length of the block the position is copied for.
    void copyPositionFrom (juce::AudioPlayHead* host, int offsetSamples = 0, double sampleRate = 0.0, int numSamples = 0);

private:
    struct State
    {
        PositionInfo position;
        double previousPpq = 0.0;
        double nextBlockPpq = 0.0;
    };

    rivetta::SeqLock<State> state;
    // The tempo in beats per minute; NaN while there is none.
    std::atomic<double> tempo { 120.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPlayHead)
};
