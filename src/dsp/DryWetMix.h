#pragma once

#include "dsp/WideMix.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A gain that moves linearly across one block.
struct GainRamp
{
    float start = 1.0f, end = 1.0f;
};

// The crossfade of a dry/wet stage, done in place: each channel of `target` is scaled by its ramp and
// `other` is added under its own ramp, over the first numSamples samples (only the first otherSamples
// of `other`). A target that is flagged clear is not scaled; channels that `other` lacks get nothing
// added.
inline void crossfadeInPlace (juce::AudioBuffer<float>& target, GainRamp targetGain, const juce::AudioBuffer<float>& other,
                              GainRamp otherGain, int numChannels, int numSamples, int otherSamples) noexcept
{
    const auto otherFrames = juce::jmin (numSamples, otherSamples);
    const bool steady = juce::approximatelyEqual (targetGain.start, targetGain.end)
                        && juce::approximatelyEqual (otherGain.start, otherGain.end);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // steady gains on both sides: one pass
        if (steady && ! target.hasBeenCleared() && channel < other.getNumChannels() && ! other.hasBeenCleared()
            && otherGain.start != 0.0f && otherFrames > 0)
        {
            crossfadeSamples (target.getWritePointer (channel), targetGain.start, other.getReadPointer (channel),
                              otherGain.start, otherFrames, numSamples);
            continue;
        }

        if (! target.hasBeenCleared())
        {
            if (juce::approximatelyEqual (targetGain.start, targetGain.end))
                target.applyGain (channel, 0, numSamples, targetGain.start);
            else
                target.applyGainRamp (channel, 0, numSamples, targetGain.start, targetGain.end);
        }

        if (channel >= other.getNumChannels())
            continue;

        if (juce::approximatelyEqual (otherGain.start, otherGain.end))
            target.addFrom (channel, 0, other, channel, 0, otherFrames, otherGain.start);
        else
            target.addFromWithRamp (channel, 0, other.getReadPointer (channel), otherFrames, otherGain.start, otherGain.end);
    }
}

// What makeCopyOf (source, true) does, through the vectorised copy: the target takes the source's size
// (keeping its memory when that is large enough), its samples and its cleared flag.
inline void copyBlockInto (juce::AudioBuffer<float>& target, const juce::AudioBuffer<float>& source)
{
    const auto numSamples = source.getNumSamples();
    target.setSize (source.getNumChannels(), numSamples, false, false, true);

    if (source.hasBeenCleared())
    {
        target.clear();
        return;
    }

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        juce::FloatVectorOperations::copy (target.getWritePointer (channel), source.getReadPointer (channel), numSamples);
}
