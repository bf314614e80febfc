#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// True when the first numSamples of the first numChannels channels hold neither a NaN nor an infinity.
// A filter that went unstable shows it here first.
inline bool allSamplesFinite (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    float probe = 0.0f;

    for (int c = 0; c < juce::jmin (numChannels, buffer.getNumChannels()); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);

        // 0 for every finite sample, NaN for the others, and NaN stays NaN
        for (int i = 0; i < numSamples; ++i)
            probe += samples[i] * 0.0f;
    }

    return probe == 0.0f;
}
