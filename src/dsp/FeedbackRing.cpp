/*
 * Delays the wet signal by one ring length. Within a block addInto must run before writeFrom,
 * which overwrites the same stretch and then advances the position.
 */
#include "dsp/FeedbackRing.h"

#include "dsp/CircularBuffer.h"

void FeedbackRing::prepare (int length)
{
    ring.setSize (2, juce::jmax (1, length));
    ring.clear();
    position %= ring.getNumSamples();
}

void FeedbackRing::growTo (int length)
{
    if (ring.getNumSamples() < length)
        ring.setSize (2, length, true, true, false);
}

void FeedbackRing::addInto (juce::AudioBuffer<float>& block) const noexcept
{
    CircularBuffer::readWithGainRamp (block, ring, position, 1.0f, 1.0f);
}

void FeedbackRing::writeFrom (const juce::AudioBuffer<float>& wet, double gain) noexcept
{
    const int n = wet.getNumSamples();
    const bool audible = wet.getMagnitude (0, n) >= silenceFloor;

    // A block peaking below the floor is written at gain 0, which replaces the old ring content
    // with exact zeros.
    CircularBuffer::writeWithGainRamp (ring, position, wet, audible ? (float) previousGain : 0.0f, audible ? (float) gain : 0.0f);
    previousGain = gain;
    position = (position + n) % ring.getNumSamples();
}
