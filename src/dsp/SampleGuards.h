#pragma once

#include "dsp/FiniteCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Small guards for buffers that the audio thread keeps for a long time (rings, grains, delay lines).

// Replaces every sample that is not a finite number by 0: what an effect records comes back later, and one
// NaN or infinity would come back with it.
// A channel is only walked sample by sample when the vectorised check finds something.
inline void zeroNonFiniteSamples (float* samples, int numSamples) noexcept
{
    if (samplesAreFinite (samples, numSamples))
        return;

    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

inline void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        zeroNonFiniteSamples (buffer.getWritePointer (c), buffer.getNumSamples());
}

// Writes zeros into every sample, even of a buffer already marked clear, so that its memory is resident
// before the audio thread first touches it (a fresh allocation may only be mapped on first write).
inline void clearResident (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c), buffer.getNumSamples());
}
