#include "SoftClip.h"

#include <cmath>

void softClipCubic (float* samples, int count) noexcept
{
    if (samples == nullptr)
        return;

    for (int i = 0; i < count; ++i)
    {
        const auto x = samples[i];

        if (x > 1.0f)
            samples[i] = 1.0f;
        else if (x < -1.0f)
            samples[i] = -1.0f;
        else
            samples[i] = 1.5f * (x - x * x * x / 3.0f);
    }
}

void softClipStereo (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    for (int c = 0; c < channels; ++c)
        softClipCubic (buffer.getWritePointer (c), buffer.getNumSamples());
}

void tanhDriveBuffer (juce::AudioBuffer<float>& buffer, float driveDb) noexcept
{
    const auto a = std::pow (2.0f, driveDb / 6.0f);
    const auto norm = std::tanh (a);

    if (! (norm > 0.0f))
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* s = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            s[i] = std::tanh (a * s[i]) / norm;
    }
}
