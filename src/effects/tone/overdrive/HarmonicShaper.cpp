#include "effects/tone/overdrive/HarmonicShaper.h"

#include "dsp/FiniteCheck.h"

#include <cmath>

void HarmonicShaper::setOrder (int k)
{
    const juce::ScopedLock sl (lock);

    order = k;
    b0 = b1 = b2 = a1 = a2 = 0.0;
    filterStates = {};

    if (k < minOrder || k > maxOrder)
        return;

    // the block's own Nyquist frequency as a fraction of the oversampled rate: 1 / (4k)
    auto c = 1.0f / (2.0f * (float) k);
    c = c > 1.0f ? 0.5f / c : c * 0.5f;

    // second-order Butterworth low-pass
    const auto w = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax ((double) c, 0.001));
    const auto root2 = std::sqrt (2.0);
    const auto c1 = 1.0 / (1.0 + root2 * w + w * w);
    b0 = c1;
    b1 = 2.0 * c1;
    b2 = c1;
    a1 = 2.0 * c1 * (1.0 - w * w);
    a2 = c1 * (1.0 - root2 * w + w * w);

    filterStates = {};
}

void HarmonicShaper::prepare (int maxBlockSize)
{
    const juce::ScopedLock sl (lock);
    const auto longest = 2 * maxOrder * juce::jmax (1, maxBlockSize);

    // reserve, then fall back to no block so the next one counts as a change of length; later sizes
    // within the reserve reuse it
    oversampled.setSize (maxChannels, longest, false, true, true);
    oversampled.setSize (maxChannels, 0, false, true, true);
    resetInterpolators();
}

void HarmonicShaper::reset()
{
    const juce::ScopedLock sl (lock);
    filterStates = {};
    resetInterpolators();
    oversampled.clear();
}

void HarmonicShaper::resetInterpolators() noexcept
{
    for (auto& i : upsamplers)
        i.reset();
    for (auto& i : downsamplers)
        i.reset();
}

void HarmonicShaper::process (juce::AudioBuffer<float>& block)
{
    const juce::ScopedLock sl (lock);

    if (order < minOrder || order > maxOrder)
        return;

    const auto n = block.getNumSamples();
    const auto channels = juce::jmin (maxChannels, block.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    const auto factor = 2 * order;
    const auto length = factor * n;

    if (oversampled.getNumSamples() != length || oversampled.getNumChannels() != channels)
    {
        oversampled.setSize (channels, length, false, true, true);
        oversampled.clear();
        resetInterpolators();
    }

    // the interpolators are told how much input there is, so a rounding of the ratio never reads past it
    for (int c = 0; c < channels; ++c)
        upsamplers[(size_t) c].process (1.0 / (double) factor, block.getReadPointer (c), oversampled.getWritePointer (c), length, n, 0);

    for (int c = channels; --c >= 0;)
    {
        const juce::ScopedLock channelLock (lock);
        lowPass (oversampled.getWritePointer (c), length, filterStates[(size_t) c]);
    }

    for (int c = 0; c < channels; ++c)
        shape (oversampled.getWritePointer (c), length);

    for (int c = 0; c < channels; ++c)
        downsamplers[(size_t) c].process ((double) factor, oversampled.getReadPointer (c), block.getWritePointer (c), n, length, 0);

    // a NaN or an infinity would stay in the interpolators and the filter for good
    if (! allSamplesFinite (block, channels, n))
    {
        for (int c = 0; c < channels; ++c)
            block.clear (c, 0, n);

        filterStates = {};
        resetInterpolators();
        oversampled.clear();
    }
}

void HarmonicShaper::lowPass (float* samples, int numSamples, FilterState& s) noexcept
{
    auto x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (double) samples[i];
        auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;

        // the tail ends in exact zeros, never in denormals
        if (y >= -1.0e-8 && y <= 1.0e-8)
            y = 0.0;

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[i] = (float) y;
    }

    s = { x1, x2, y1, y2 };
}

void HarmonicShaper::shape (float* samples, int numSamples) const noexcept
{
    switch (order)
    {
        case 2:
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                samples[i] = 2.0f * x * x;
            }
            break;

        case 3:
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                samples[i] = 4.0f * x * x * x;
            }
            break;

        case 4:
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x2 = samples[i] * samples[i];
                samples[i] = 8.0f * x2 * x2 - 8.0f * x2;
            }
            break;

        case 5:
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                const auto x2 = x * x;
                samples[i] = x * x2 * (16.0f * x2 - 20.0f);
            }
            break;

        default:
            break;
    }
}
