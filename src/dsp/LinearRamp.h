#pragma once

// A gain that moves linearly to its target over a fixed number of samples; advanced block by block on
// the audio thread, so it never allocates.
struct LinearRamp
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, length = 0;

    void setTarget (float newTarget) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;

        if (length <= 0)
        {
            current = target;
            remaining = 0;
            return;
        }

        remaining = length;
        step = (target - current) / (float) length;
    }

    void advance (int numSamples) noexcept
    {
        if (remaining <= 0)
            return;

        if (numSamples >= remaining)
        {
            current = target;
            remaining = 0;
            return;
        }

        current += step * (float) numSamples;
        remaining -= numSamples;
    }
};
