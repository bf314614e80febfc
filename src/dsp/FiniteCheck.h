#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// True when none of the samples is a NaN or an infinity. Vectorised, so a block can be checked every time.
bool samplesAreFinite (const float* samples, int numSamples) noexcept;

// True when every sample's magnitude is at most the limit (so never with a NaN). Vectorised too.
bool samplesWithin (const float* samples, int numSamples, float limit) noexcept;

// True when the first numSamples of the first numChannels channels hold neither a NaN nor an infinity.
// A filter that went unstable shows it here first.
inline bool allSamplesFinite (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < juce::jmin (numChannels, buffer.getNumChannels()); ++c)
        if (! samplesAreFinite (buffer.getReadPointer (c), numSamples))
            return false;

    return true;
}
