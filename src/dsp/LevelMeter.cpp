#include "dsp/LevelMeter.h"

#include "dsp/BlockLevels.h"

#include <cmath>

namespace
{
float safeLevel (float level) { return std::isnan (level) ? 0.0f : juce::jlimit (0.0f, 1.0f, level); }

float follow (float held, float level, MeterBallistics b)
{
    const auto entry = juce::jmax (held, level) * b.keep + level * b.take;
    return entry < b.floor ? 0.0f : entry;
}
} // namespace

void measureLevels (juce::Array<float>& rms, juce::Array<float>& peak, const juce::AudioBuffer<float>& source,
                    int numSamples, MeterBallistics rmsBallistics, MeterBallistics peakBallistics)
{
    const auto numChannels = source.getNumChannels();

    while (rms.size() < numChannels)
        rms.add (0.0f);
    while (peak.size() < numChannels)
        peak.add (0.0f);

    const bool silent = numSamples < 1 || source.hasBeenCleared();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto levels = silent ? BlockLevels() : measureBlockLevels (source.getReadPointer (channel), numSamples);
        const auto r = silent ? 0.0f : (float) std::sqrt (levels.sumOfSquares / numSamples);
        rms.set (channel, follow (rms[channel], safeLevel (r), rmsBallistics));
        peak.set (channel, follow (peak[channel], safeLevel (levels.magnitude), peakBallistics));
    }
}
