#pragma once

#include "dsp/BufferResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The swept delay line of the flanger, chorus and vibrato: each block is written into a stereo ring, and
// the wet signal is read back at a delay that glides linearly from the previous block's delay to the new
// one, minus a modulation signal (an LFO block scaled to samples), through the resampler's variable-rate
// read. Positions and previous values survive prepare and every resize; only clear() empties the audio.
class SweptDelay
{
public:
    SweptDelay();

    // Gives the ring ringLength samples and wet blockSize samples, both cleared, and reserves the rates.
    void prepare (int ringLength, int blockSize);

    // Grows the ring to at least the length, keeping its content; may allocate.
    void growTo (int ringLength);
    // Makes the ring exactly that long, keeping its content and wrapping the write position into it.
    void resizeTo (int ringLength);
    int getLength() const noexcept { return ring.getNumSamples(); }

    // Writes the block's first two channels at the write position, replacing what was there. The ring
    // first grows (keeping its content) when it could not hold the block and the longest delay read next.
    void write (const juce::AudioBuffer<float>& block, double longestDelay);

    // Reads n samples into wet (which becomes n samples long). Channel c is read at
    // previousDelay -> newDelay minus modulation[c] * scale; a modulation with one channel serves both.
    // Then the write position moves on by n and newDelay becomes the previous delay.
    void read (const juce::AudioBuffer<float>& modulation, float scale, double newDelay, int n);

    // Empties the ring and wet (after a non-finite sample got in); the positions stay.
    void clear();

    juce::AudioBuffer<float>& getWet() noexcept { return wet; }
    const juce::AudioBuffer<float>& getRing() const noexcept { return ring; }
    double getPreviousDelay() const noexcept { return previousDelay; }
    // The modulation, in samples, that the channel's last read ended on (0 for a channel outside 0..1).
    double getModulationOffset (int channel) const noexcept { return channel == 0 || channel == 1 ? previousModulation[channel] : 0.0; }
    double getWritePosition() const noexcept { return writePosition; }

private:
    void ensureRates (int n);

    BufferResampler resampler;
    juce::AudioBuffer<float> ring { 2, 2048 };
    juce::AudioBuffer<float> wet { 2, 512 };
    juce::Array<float> rates[2];
    double previousDelay = 0.0;
    double previousModulation[2] = { 0.0, 0.0 };
    double writePosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweptDelay)
};
