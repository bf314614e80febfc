#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A stereo ring of ten segments into which an effect adds sound ahead of time (repeats, grains,
// fading tails); every block the next stretch is added to the output and erased from the ring.
// Audio thread only: prepare runs while processing is stopped.
class OutputRingBuffer
{
public:
    static constexpr int numSegments = 10;

    OutputRingBuffer() = default;

    // Sizes the ring to two channels of ten segments and clears it. The allocation is kept when
    // the size is unchanged; a read position beyond a shorter ring is taken modulo its length.
    void prepare (int newSegmentLength);

    // Adds the ring's samples from the read position onward into the block (wrapping), erases
    // what was read and advances the read position by the block's length.
    void readBlock (juce::AudioBuffer<float>& block) noexcept;

    // The ring itself, for owners that write into it ahead of the read position.
    juce::AudioBuffer<float>& getBuffer() noexcept { return ring; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return ring; }

    int getReadPosition() const noexcept { return readPosition; }
    int getSegmentLength() const noexcept { return segmentLength; }
    int getLength() const noexcept { return ring.getNumSamples(); }

private:
    juce::AudioBuffer<float> ring;
    int readPosition = 0;
    int segmentLength = 2000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputRingBuffer)
};
